#pragma once
#include <functional>
#include <memory>

#include "engine/task/FrameTask.h"

namespace engine {
class GameObject;
}

namespace pibo {

class GroupUIManager;

// The staged evolution of Pibo into the next level's model and the write of the new level.
// Owned by the growth manager, which builds a fresh one with each level view; its tasks run on
// the manager and hold the controller themselves, so a rebuild during an evolution is safe.
class GroupUpController {
public:
    // Reads the level from the player data's "level" text and the number of levels from the
    // settings key "isCustomSchool".
    GroupUpController();

    int levelDisplayCamIndex = 1;  // the level page shown
    int curLevel = 1;
    std::weak_ptr<engine::GameObject> temDisplayGO;  // the level page
    int maxLevelLenth = 5;
    // 6 for a custom school, else 5.
    static int levelCount();

    // The evolution, run on `mgr`; `action` runs at its very end (not when the level cannot rise).
    static engine::FrameTask UpdateLevelIE(std::shared_ptr<GroupUpController> self, GroupUIManager* mgr,
                                           std::function<void()> action);
    // Writes `level` to the backend; on success the player data's level text follows.
    static engine::FrameTask UpdateLevelToServerIE(int level);

    // Seconds of the evolution's stages.
    static constexpr double kTimelineSeconds = 4.5;
    static constexpr double kNewModelSeconds = 3;
    static constexpr double kCheerSeconds = 3;
    static constexpr double kBannerSeconds = 5;
};

}  // namespace pibo
