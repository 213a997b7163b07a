#pragma once
#include <map>
#include <string>
#include <vector>

#include "app/frame/Sington.h"
#include "engine/core/Math.h"

namespace pibo {

// Placement of one step of the main guide, in canvas units of the guide panel.
struct NoviceGuideStep {
    engine::Vec3 txtBoxPos;
    engine::Vec3 borderPos;
    engine::Vec2 borderSize;
    engine::Vec3 arrowPos;
    engine::Vec3 arrowRotation;
};

// One feature hint: where its text box sits and whether the child has seen it.
struct NoviceGuideBranchItem {
    engine::Vec3 pos;
    bool isFinished = false;
    float audDur = 10;
};

// Which guides the child has finished (for this run) and where each step is drawn.
class NoviceGuideConfig : public Sington<NoviceGuideConfig> {
public:
    static constexpr const char* FUN_EQUIP_SYS = "funEquipSys";
    static constexpr const char* FUN_GROW_SYS = "funGrowSys";
    static constexpr const char* FUN_TASK_SYS = "funTaskSys";
    static constexpr const char* FUN_DEYE = "funDEye";
    static constexpr const char* FUN_JMP = "funJMP";

    bool mainIsFinished = false;
    std::vector<NoviceGuideStep> mainConfig;
    std::map<std::string, NoviceGuideBranchItem> branchConfig;

    NoviceGuideConfig();

    // The backend's key of a feature ("funGrowSys" -> "grow"); any other feature writes "equip".
    static std::string backendKey(const std::string& fun);
    // The feature keys in the order of the hint clips: equip, grow, task, deye, jmp.
    static const std::vector<std::string>& features();
};

}  // namespace pibo
