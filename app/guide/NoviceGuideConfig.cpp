/*
 * Fills the placement tables of both guides in the constructor and maps feature keys to backend
 * keys. The rows of `mainConfig` are in step order, with step n in row n - 1, so they must stay in
 * line with the step texts and voices.
 */
#include "app/guide/NoviceGuideConfig.h"

namespace pibo {

NoviceGuideConfig::NoviceGuideConfig() {
    // Steps 3 to 6 have their border at positive x with the arrow to its left, hence the half turn
    // about z.
    mainConfig = {
        {{0, -49, 0}, {-675, 452, 0}, {564, 175}, {-302, 451, 0}, {0, 0, 0}},
        {{266, 148, 0}, {-537, -214, 0}, {340, 304}, {-363, -201, 0}, {0, 0, 0}},
        {{-132, -67, 0}, {699, -453, 0}, {175, 152}, {522, -469, 0}, {0, 0, 180}},
        {{-132, -67, 0}, {875, -449, 0}, {175, 152}, {706, -452, 0}, {0, 0, 180}},
        {{-132, -67, 0}, {880, -302, 0}, {175, 152}, {706, -305, 0}, {0, 0, 180}},
        {{-132, -67, 0}, {673, 379, 0}, {502, 321}, {321, 383, 0}, {0, 0, 180}},
        {{121, -67, 0}, {-839.7f, -76.4f, 0}, {211.6f, 377.8f}, {-652, -56, 0}, {0, 0, 0}},
    };
    // Only the position is given here; `isFinished` and `audDur` keep their defaults of false and
    // 10.
    branchConfig[FUN_EQUIP_SYS] = {{455, 173, 0}};
    branchConfig[FUN_GROW_SYS] = {{341, -31, 0}};
    branchConfig[FUN_TASK_SYS] = {{491, 199, 0}};
    branchConfig[FUN_DEYE] = {{0, 0, 0}};
    branchConfig[FUN_JMP] = {{0, 0, 0}};
}

std::string NoviceGuideConfig::backendKey(const std::string& fun) {
    if (fun == FUN_GROW_SYS) return "grow";
    if (fun == FUN_TASK_SYS) return "task";
    if (fun == FUN_DEYE) return "deye";
    if (fun == FUN_JMP) return "jmp";
    return "equip";
}

const std::vector<std::string>& NoviceGuideConfig::features() {
    static const std::vector<std::string> f = {FUN_EQUIP_SYS, FUN_GROW_SYS, FUN_TASK_SYS, FUN_DEYE, FUN_JMP};
    return f;
}

}  // namespace pibo
