/*
 * Drives a set of particle systems: start() sets their steady rate, and work() gives each live one
 * a random speed and lifetime and emits a burst.
 */
#include "app/routine/TakeExerciseFWCtrl.h"

#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"

namespace pibo {

void TakeExerciseFWCtrl::serialize(engine::FieldBinder& b) { b("particleSystems", particleSystems); }

void TakeExerciseFWCtrl::start() {
    for (auto& w : particleSystems)
        if (auto* p = engine::alive(w)) p->rateOverTime = kRate;
}

void TakeExerciseFWCtrl::work(float v) {
    for (auto& w : particleSystems) {
        auto* p = engine::alive(w);
        if (!p) continue;
        p->startSpeed = std::uniform_real_distribution<float>(0.1f, 2.0f)(rng_);
        p->startLifetime = std::uniform_real_distribution<float>(0.02f, 0.4f)(rng_);
        // Rounds down: 0.5 emits 50 particles, and a value from 0 to just under 0.01 emits none.
        p->emit(int(std::floor(v * 100)));
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::TakeExerciseFWCtrl)
