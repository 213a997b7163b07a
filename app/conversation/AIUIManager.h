#pragma once
#include <memory>
#include <vector>

#include "app/frame/MonoSington.h"
#include "engine/core/Resources.h"

namespace pibo {

// The conversation's screen elements on the main canvas: reply frame, text panel, hold-to-talk
// panel, conversation column, loading view and the menu icons with the habit badge.
// Found lazily (it has its own creation step and dies with its scene).
class AIUIManager : public MonoSington<AIUIManager> {
public:
    std::weak_ptr<engine::GameObject> AIBG;
    std::weak_ptr<engine::GameObject> AIWriteSpace;
    std::weak_ptr<engine::GameObject> CallBack;
    std::weak_ptr<engine::GameObject> AITalkSpace;
    std::vector<std::weak_ptr<engine::GameObject>> icons;
    engine::Prefab LoadViewFB;
    engine::Prefab PartialResultFB;
    int AiColumnStatus = 0;
    int AiWriteStatus = 1;

    void awake() override {}
    void serialize(engine::FieldBinder& b) override;

    void Init();
    void SwitchAICallBack(int status);
    void HideAITalkCallbackUI() { SwitchAICallBack(0); }
    void clearText();
    bool IsAIWriteOpening() const;
    void ShowLoading();
    void CloseLoading();
    engine::GameObject* LoadView() const { return engine::alive(_loadView); }
    engine::GameObject* PartialResult() const { return engine::alive(_partialResult); }
    // Mode 1: voice only; any other mode also shows the line in the reply frame.
    void PlayTuLinVoice(const std::string& text, int mode);
    void showUI(bool b);
    void setupHabitIcon(int isDK);
    void SwitchInterface(int pos);
    void TurnToVesk_HabitFunc();

private:
    engine::GameObject* replyText() const;
    std::weak_ptr<engine::GameObject> _loadView;
    std::weak_ptr<engine::GameObject> _partialResult;
};

}  // namespace pibo
