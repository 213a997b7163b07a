#include "app/routine/SetupBgByTimeCtrl.h"

#include "app/routine/OneDayMgr.h"
#include "app/routine/SwitchBGController.h"
#include "app/routine/SwitchBGMgr.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

void SetupBgByTimeCtrl::setup(long long unixSeconds) { updateBg(OneDayMgr::timeOfDay(unixSeconds)); }

void SetupBgByTimeCtrl::setup(const std::tm& now) {
    int t = now.tm_hour * 100 + now.tm_min;
    std::tm copy = now;
    // Ticks as the device counts them: 100 ns steps since 0001-01-01, of the local time.
    long long local = static_cast<long long>(timegm(&copy));
    long long ticks = (local + 62135596800LL) * 10000000LL;
    engine::Log::log("time=", ticks, ",year=", now.tm_year + 1900, ",month=", now.tm_mon + 1, ",day=", now.tm_mday);
    engine::Log::log("hour=", now.tm_hour, ",minitue=", now.tm_min, ",sum=", t);
    updateBg(t);
}

int SetupBgByTimeCtrl::skyType(int t) { return t <= 1199 ? 1 : t <= 1799 ? 2 : 3; }

void SetupBgByTimeCtrl::updateBg(int t) {
    // Through the switcher, which plays its sound; without one in the scene, straight to the sky.
    if (auto* bg = SwitchBGMgr::Instance(); bg && bg->controller)
        bg->SwitchBG(SwitchBGController::kTimeOfDayIndex, skyType(t));
    else
        SwitchBGController::Instance()->SwitchBG(SwitchBGController::kTimeOfDayIndex, skyType(t));
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::SetupBgByTimeCtrl)
