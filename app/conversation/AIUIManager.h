#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/frame/LineSpeaker.h"
#include "app/frame/MenuIcons.h"
#include "app/frame/MonoSington.h"
#include "engine/core/Resources.h"

namespace engine {
class Text;
}

namespace pibo {

class AIController;

// The conversation's screen elements on the main canvas: reply frame, text panel, hold-to-talk
// panel, conversation column, loading view and the menu icons with the habit badge. The turns and
// lines of the conversation run as its tasks. Found lazily (it has its own creation step and dies
// with its scene).
class AIUIManager : public MonoSington<AIUIManager>, public LineSpeaker, public MenuIcons {
public:
    std::weak_ptr<engine::GameObject> AIBG;
    std::weak_ptr<engine::GameObject> AIWriteSpace;
    std::weak_ptr<engine::GameObject> CallBack;
    std::weak_ptr<engine::GameObject> AITalkSpace;
    std::vector<std::weak_ptr<engine::GameObject>> icons;
    engine::Prefab LoadViewFB;
    engine::Prefab PartialResultFB;
    AIController* aIController = nullptr;
    // The question quests' scene elements: the star template, the container the stars float in,
    // the question panel (child 1 is the container), the effect after an answer, the star last tapped.
    engine::Prefab AIQuestPrefab;
    std::weak_ptr<engine::GameObject> AIQuestContent;
    std::weak_ptr<engine::GameObject> AIQuestMgr;
    std::weak_ptr<engine::GameObject> AIQuestEffect;
    std::weak_ptr<engine::GameObject> temQuestGO;
    static constexpr double kFirstQuestSeconds = 5;
    static constexpr double kQuestSeconds = 120;
    int AiColumnStatus = 0;
    int AiWriteStatus = 1;

    void awake() override {}
    void serialize(engine::FieldBinder& b) override;

    void Init();

    // Controls of the scene.
    void SwitchAIColumnStatus();
    void OnWriteBtnClick();
    void SendTextMsg();
    void StartRecord();
    void EndRecord();
    void CloseCallBackFrame();
    void SwitchInterface(int pos);
    void TurnToVesk_HabitFunc();

    void SwitchAICallBack(int status);
    void HideAITalkCallbackUI() { SwitchAICallBack(0); }
    void clearText();
    // Re-fits the frame's content to the text and scrolls to the bottom.
    void UpdateText();
    bool IsAIWriteOpening() const;
    void ShowLoading();
    void CloseLoading();
    engine::GameObject* LoadView() const { return engine::alive(_loadView); }
    engine::GameObject* PartialResult() const { return engine::alive(_partialResult); }
    void PlayTuLinVoice(const std::string& text, VoiceMode mode) override;
    // Hides or shows the icons; a hold of the record button in progress ends as if released.
    void showUI(bool b) override;
    // While the child records and Pibo answers, idle interaction is blocked; it is re-armed once
    // the answer has been spoken.
    void HoldIdleInteraction();
    void ReleaseIdleInteractionWhenAnswered();
    // A turn, line or recognition runs, or Pibo speaks.
    bool Answering() const;
    void setupHabitIcon(int isDK) override;
    // The growth-stage line: first after 120 s, then every 180 s.
    void InvokeOneday();
    void Active_interaction();

    // The quiz timer's target: clears tapped stars and adds one while fewer than five float.
    void BuildAIQuest();
    void OnAIQuestClick(const std::string& name);
    void StartAIQuest();
    void EndAIQuest();

    // The reply frame's label and the helpers the turns use on it.
    engine::Text* ReplyLabel() const;
    void SetReplyText(const std::string& text);
    void KillTextTweens();
    void ClearWriteInput();
    // Scrolls the frame to its start when the text is taller than 400 units.
    void ScrollFrameToStartIfTall();

private:
    static constexpr const char* kIdleAfterAnswer = "idleAfterAnswer";
    static constexpr double kAnswerCheckSeconds = 0.25;
    bool recording_ = false;  // the record button is held
    void SwitchAIWriteStatus();
    void setFrameLayout(bool textPanelOpen);
    std::weak_ptr<engine::GameObject> _loadView;
    std::weak_ptr<engine::GameObject> _partialResult;
};

}  // namespace pibo
