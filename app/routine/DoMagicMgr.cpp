/*
 * Maps the growth level to the magic tricks that fit it, starts one and reports on or stops the
 * running one. work() picks the trick, and running() and doStop() go through the set that
 * tricksOf() gives for the current level. The trick objects belong to the scene and are held
 * weakly, so each use checks that they still exist. test() steps through three tricks regardless
 * of level.
 */
#include "app/routine/DoMagicMgr.h"

#include "app/frame/PopupManager.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/DoMagicCtrl.h"
#include "app/routine/MagicFlowerCtrl.h"
#include "app/routine/MagicRubixcubeCtrl.h"
#include "app/routine/MagicSign2Ctrl.h"
#include "app/routine/MagicSignCtrl.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

void DoMagicMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("doMagicCtrl", doMagicCtrl)("magicSign2Ctrl", magicSign2Ctrl)("magicRubixcubeCtrl", magicRubixcubeCtrl);
    b("magicSignCtrl", magicSignCtrl)("magicFlowerCtrl", magicFlowerCtrl);
}

// Without user information the child counts as level 1, which leads to the ball trick.
int DoMagicMgr::level() {
    auto* first = UserFirstInfo::Instance();
    return first ? first->level : 1;
}

// Must list the same tricks per level as the switch in work(); a trick missing here would be
// invisible to running() and doStop().
std::vector<MagicTrick*> DoMagicMgr::tricksOf(int lv) const {
    MagicTrick* ball = engine::alive(doMagicCtrl);
    MagicTrick* birds = engine::alive(magicSign2Ctrl);
    MagicTrick* cube = engine::alive(magicRubixcubeCtrl);
    MagicTrick* fireworks = engine::alive(magicSignCtrl);
    std::vector<MagicTrick*> set;
    switch (lv) {
    case 1: set = {ball}; break;
    case 2:
    case 4: set = {birds}; break;
    case 3: set = {birds, cube}; break;
    case 5: set = {ball, cube, fireworks, birds}; break;  // the first is the fire trick here
    default: break;
    }
    // Tricks absent from the scene drop out here, so callers can use the pointers unchecked.
    std::erase(set, nullptr);
    return set;
}

void DoMagicMgr::work() {
    const int lv = level();
    MagicTrick* trick = nullptr;
    MagicTrick* ball = engine::alive(doMagicCtrl);
    MagicTrick* birds = engine::alive(magicSign2Ctrl);
    MagicTrick* cube = engine::alive(magicRubixcubeCtrl);
    MagicTrick* fireworks = engine::alive(magicSignCtrl);
    // The distribution includes both ends, hence n - 1: pick(4) gives 0 to 3, each equally likely.
    auto pick = [this](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); };
    switch (lv) {
    case 1: trick = ball; break;
    case 2:
    case 4: trick = birds; break;
    case 3: trick = pick(2) == 0 ? birds : cube; break;
    case 5: {
        MagicTrick* four[] = {ball, cube, fireworks, birds};
        trick = four[pick(4)];
        break;
    }
    // A level outside 1 to 5 has no trick and ends quietly, whereas a known level with its trick
    // missing is logged below.
    default: return;
    }
    if (!trick) {
        engine::Log::error("DoMagicMgr>>> the trick of level ", lv, " is not in the scene");
        return;
    }
    trick->work();
}

bool DoMagicMgr::running() const {
    for (MagicTrick* t : tricksOf(level()))
        if (t->running) return true;
    return false;
}

void DoMagicMgr::doStop() {
    for (MagicTrick* t : tricksOf(level()))
        if (t->running) t->doStop();
}

// Changes only how the mask looks, and does nothing without a popup manager.
void DoMagicMgr::setupPopupMask(bool show) {
    if (auto* popups = PopupManager::Instance())
        popups->changeMaskDisplay(show ? PopupManager::MaskDisplayMode::NORMAL
                                       : PopupManager::MaskDisplayMode::TRANSPARENT);
}

// Steps 0 and 1 show the cube, 2 and 3 the flower, 4 and 5 the fireworks, then `i` returns to 0.
// It advances even when the trick is missing, so the cycle does not get stuck.
void DoMagicMgr::test() {
    MagicTrick* t = nullptr;
    if (i <= 1)
        t = engine::alive(magicRubixcubeCtrl);
    else if (i <= 3)
        t = engine::alive(magicFlowerCtrl);
    else
        t = engine::alive(magicSignCtrl);
    if (t) t->work();
    i = i >= 5 ? 0 : i + 1;
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::DoMagicMgr)
