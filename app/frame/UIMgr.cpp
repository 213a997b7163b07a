/*
 * Sizes the two bars from the screen height at start, and passes the show/hide switch and the
 * habit count on to the parts of the main screen. The icon groups belong to other subsystems and
 * are skipped while those are not loaded.
 */
#include "app/frame/UIMgr.h"

#include "app/frame/MenuIcons.h"
#include "app/frame/SettingIcons.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/device/Device.h"

namespace pibo {

void UIMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("topBarBG", topBarBG)("bottomBarBG", bottomBarBG)("energonCtrl", energonCtrl)(
        "simplePlayerInfo", simplePlayerInfo)("expTimeDisplay", expTimeDisplay)("pcoinCtrl", pcoinCtrl);
}

void UIMgr::start() {
    // For a height of 2000, the top bar's lower offset becomes 1736 and the bottom bar's upper
    // offset -1730.
    const float h = float(engine::Engine::current().device().screenHeight());
    if (auto* top = engine::alive(topBarBG)) top->setOffsetMin({0, 0.868f * h});
    if (auto* bottom = engine::alive(bottomBarBG)) bottom->setOffsetMax({0, -0.865f * h});
}

void UIMgr::showUIForWaitInteract(bool show) {
    // Pointers to the members are walked, so no weak reference is copied; absent parts are passed
    // over.
    for (auto* w : {&energonCtrl, &simplePlayerInfo, &expTimeDisplay, &pcoinCtrl})
        if (auto* o = engine::alive(*w)) o->setActive(show);
    if (auto* s = SettingIcons::Current()) s->showUI(show);
    if (auto* ai = MenuIcons::Current()) ai->showUI(show);
}

void UIMgr::setupHabitIcon(int count) {
    if (auto* ai = MenuIcons::Current()) ai->setupHabitIcon(count);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::UIMgr)
