#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/task/FrameTask.h"

namespace pibo {

class NoviceGuideMain;
class NoviceGuideBranch;

// The first-run guide of the main scene: fetches which guides the child has finished, shows the
// main guide or starts the day, and shows each feature hint once.
class NoviceGuideMgr : public engine::Component {
public:
    std::weak_ptr<engine::GameObject> main;    // the main guide panel
    std::weak_ptr<engine::GameObject> branch;  // the hint panel
    bool isGotData = false;

    // The scene's guide manager (searched once, and again after it has gone).
    static NoviceGuideMgr* getInstance();

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    // Shows the hint of `fun` unless the child has seen it; fetches the state first when needed.
    void askForShowBranch(const std::string& fun);
    void branchFinish(const std::string& fun);
    void mainFinish();

    NoviceGuideMain* mainPanel() const;
    NoviceGuideBranch* branchPanel() const;

private:
    engine::FrameTask getNoviceGuideIE(std::function<void()> onGot);
    engine::FrameTask setNoviceGuideIE(std::string key);
    void onStateAtStart();
    void showBranch(const std::string& fun);
};

}  // namespace pibo
