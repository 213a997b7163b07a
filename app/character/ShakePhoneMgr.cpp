#include "app/character/ShakePhoneMgr.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/device/Device.h"
#include "engine/log/Log.h"

namespace pibo {

void ShakePhoneMgr::InitAndStart(std::function<void()> listener, float sensitivity) {
    shakeAction = std::move(listener);
    setDistance(sensitivity);
    doStart();
}

void ShakePhoneMgr::setDistance(float d) { distance = std::clamp(d, 0.0f, 1.0f); }

void ShakePhoneMgr::doStart() {
    // Two detections at once would report every shake twice and leave one that no doStop reaches.
    stopTask(skCr);
    old_x = 0;
    old_y = 0;
    isShake = false;
    skCr = startTask(ShakeIE());
}

void ShakePhoneMgr::doStop() { stopTask(skCr); }

engine::FrameTask ShakePhoneMgr::ShakeIE() {
    engine::Log::log("ShakePhoneMgr/Start to Listen shake phone/");
    // The first reading after a start is only the baseline: a shake is a rise between two
    // readings, and a phone held tilted must not count as shaken the moment detection starts.
    co_await engine::endOfFrame();
    engine::Vec3 a = engine::Engine::current().device().acceleration();
    old_x = new_x = a.x;
    old_y = new_y = a.y;
    for (;;) {
        co_await engine::endOfFrame();
        a = engine::Engine::current().device().acceleration();
        currentShakeDistance_y = a.y - old_y;
        currentShakeDistance_x = a.x - old_x;
        old_x = new_x = a.x;
        old_y = new_y = a.y;
        if (currentShakeDistance_y > distance || currentShakeDistance_x > distance) {
            isShake = true;
            if (shakeAction) shakeAction();
            engine::Engine::current().device().vibrate();
            engine::Log::log("ShakePhoneMgr/Shake .../");
            co_await engine::seconds(intervalShakeTime);
            isShake = false;
        }
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::ShakePhoneMgr)
