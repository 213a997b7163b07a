#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/MonoSington.h"
#include "app/growth/GroupUpController.h"
#include "engine/core/Resources.h"

namespace pibo {

// The growth manager: the per-level records, the level view with one page per level, the
// evolution to the next level and the way back to level 1.
class GroupUIManager : public MonoSington<GroupUIManager> {
public:
    struct PiboLevel {
        std::weak_ptr<engine::GameObject> levelGO;
        int energyCost = 0;
        float hp = 0, mp = 0, ep = 0;
    };

    engine::Prefab starPrefab;
    engine::Prefab groupUIPrefab;  // the evolution banner: images "mgr/left" and "mgr/right"
    engine::Prefab levelDisplay;   // the 3D level display, with "LevelDisplayCam"
    std::weak_ptr<engine::GameObject> group2custom;
    std::vector<PiboLevel> levels;
    std::shared_ptr<GroupUpController> groupUpController;
    // The level page: "Description", "Description2", "starcontent/Panel", "GroupUpBtn".
    std::weak_ptr<engine::GameObject> groupDisplay;
    bool ISUPDATING = false;

    void serialize(engine::FieldBinder& b) override;

    // Builds the level view for the level of the user record and shows only that level's model.
    void Init();
    void DisplayLevelInfo();
    void CloseLevelInfo();
    // One page down (not below level 1) / up (not above the last level).
    void ForwardLevelInfo();
    void BackwardLevelInfo();
    void showNGuide(bool b);
    // Runs the evolution to the next level; `action` runs when it has ended.
    void UpdateLevel(std::function<void()> action);
    // Back to the level-1 model and level 1 on the backend (the experience period is over).
    void RecoveryInitLevel();
    // A level reset the backend has not confirmed yet (kept in the local settings).
    static bool levelResetPending();
    static constexpr const char* kLevelResetPending = "ExpLevelReset";
    static constexpr double kLevelResetRetrySeconds = 30;
    void UpdateLevelByExpTime(std::function<void()> action);
    // Refreshes the growth widgets from the user-first record.
    void onGetUserFirstInfo();
    engine::GameObject* GetGroupDisplayGO() const { return engine::alive(groupDisplay); }

    // The model of `level` (from 1), or null.
    engine::GameObject* levelModel(int level) const;
    // The 3D level display made by Init.
    engine::GameObject* levelDisplayGO() const { return engine::alive(levelDisplayGO_); }
    // Shows page `k` of the level view.
    void refreshPage(int k);

private:
    void linkLevels();
    engine::FrameTask resetLevelIE(std::function<void()> onSuccess, std::function<void()> onFailure = {});
    void sendLevelReset();
    std::weak_ptr<engine::GameObject> levelDisplayGO_;
};

}  // namespace pibo
