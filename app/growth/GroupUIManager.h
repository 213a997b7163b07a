#pragma once
#include <memory>
#include <vector>

#include "app/frame/MonoSington.h"

namespace pibo {

// The growth manager: the per-level records and the level view.
class GroupUIManager : public MonoSington<GroupUIManager> {
public:
    struct PiboLevel {
        std::weak_ptr<engine::GameObject> levelGO;
        int energyCost = 0;
        float hp = 0, mp = 0, ep = 0;
    };
    std::vector<PiboLevel> levels;
    bool ISUPDATING = false;

    // Reads each level's energy cost from the level table.
    void Init();
};

}  // namespace pibo
