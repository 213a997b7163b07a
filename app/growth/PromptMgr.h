#pragma once
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/ScrollRect.h"

namespace pibo {

// The scrolling list of short gain and loss messages of the roaming character.
class PromptMgr : public engine::Component {
public:
    static constexpr size_t kMaxBoxes = 15;

    std::string PromptBoxFB = "Prefabs/PromptBox";  // template: a label "text" and a fade group
    std::weak_ptr<engine::GameObject> infoListView;
    std::weak_ptr<engine::ScrollRect> scrollRect;
    std::weak_ptr<engine::GameObject> content;
    std::weak_ptr<engine::GameObject> expandBtn;
    std::weak_ptr<engine::GameObject> foldBtn;
    bool needAdj = false;

    // The scene's list, found by type (null when the scene has none).
    static PromptMgr* getInstance();

    void serialize(engine::FieldBinder& b) override;
    void update() override;

    void showPromptBox(const std::string& text);
    void onExpandBtnClick();
    void onFoldBtnClick();

    void taskFin(const std::string& task, int v);
    void getHP(float v);
    void actPcoin(int v);
    void tBoxActPoint(int hp, int mp);
    void dEyeHitPibo(int point, int count);
    void piboRestore();
};

}  // namespace pibo
