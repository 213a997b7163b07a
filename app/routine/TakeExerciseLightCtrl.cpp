/*
 * Ramps one effect parameter of the volume after pulse() and then puts it back to 1; update() does
 * the stepping and idles while active is false.
 */
#include "app/routine/TakeExerciseLightCtrl.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace pibo {

void TakeExerciseLightCtrl::serialize(engine::FieldBinder& b) { b("volume", volume); }

void TakeExerciseLightCtrl::set(float value) {
    if (auto* v = engine::alive(volume)) v->setParameter(kEffect, kParameter, value);
}

float TakeExerciseLightCtrl::brightness() const {
    auto* v = engine::alive(volume);
    return v ? v->parameter(kEffect, kParameter) : 1;
}

void TakeExerciseLightCtrl::pulse(float v) {
    level = v;
    t = 0;
    active = true;
}

void TakeExerciseLightCtrl::update() {
    if (!active) return;
    // The level sets both speed and height: at 0.5, t grows by 0.75 a second, so the value climbs
    // from 0.5 towards 3 in about 1.33 seconds.
    t += level * 1.5f * float(engine::Engine::current().deltaTime());
    if (t <= 1) {
        set(0.5f + (level * 4 + 1 - 0.5f) * t);
        return;
    }
    set(1);
    active = false;
}

void TakeExerciseLightCtrl::doStop() {
    active = false;
    set(1);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::TakeExerciseLightCtrl)
