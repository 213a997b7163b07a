#pragma once
#include <functional>

#include "app/frame/MonoSington.h"

namespace pibo {

// Watches the accelerometer and calls its listener when the phone is shaken: a rise of x or y
// by more than `distance` (in g) between two frames.
class ShakePhoneMgr : public MonoSington<ShakePhoneMgr> {
public:
    float old_x = 0, new_x = 0, currentShakeDistance_x = 0;
    float old_y = 0, new_y = 0, currentShakeDistance_y = 0;
    float distance = 0.75f;  // sensitivity threshold, kept within 0..1
    std::function<void()> shakeAction;
    bool isShake = false;
    float intervalShakeTime = 0.1f;  // seconds of rest after each shake
    engine::TaskHandle skCr;

    // Stores the listener and the threshold (clamped to 0..1) and starts detection.
    void InitAndStart(std::function<void()> listener, float sensitivity);
    // Starts detection afresh; a detection already running is stopped first.
    void doStart();
    void doStop();

    float Distance() const { return distance; }
    void setDistance(float d);

private:
    engine::FrameTask ShakeIE();
};

}  // namespace pibo
