/*
 * Turns each beat of the music into one loudness value and passes it to the lamps, fireworks and
 * light. start() gives the lamps their material, onBeat() samples and distributes, and doStop()
 * resets the lamps, the light and the beat count. Scene references are weak, so a missing part is
 * skipped.
 */
#include "app/routine/TakeExerciseMusVisCtrl.h"

#include <algorithm>

#include "app/routine/LampCtrl.h"
#include "app/routine/TakeExerciseFWCtrl.h"
#include "app/routine/TakeExerciseLightCtrl.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

void TakeExerciseMusVisCtrl::serialize(engine::FieldBinder& b) {
    b("audioSource", audioSource)("frequencyRange", frequencyRange)("sensitivity", sensitivity)("mat", mat);
    b("upLamps", upLamps)("downLamps", downLamps)("fwCtrl", fwCtrl)("lightCtrl", lightCtrl)("visualizer", visualizer);
}

void TakeExerciseMusVisCtrl::start() {
    for (auto* row : {&upLamps, &downLamps})
        for (auto& w : *row)
            if (auto* lamp = engine::alive(w)) lamp->init(mat);
}

float TakeExerciseMusVisCtrl::loudness() const {
    auto* vis = engine::alive(visualizer);
    if (!vis) {
        engine::Log::error("TakeExerciseMusVisCtrl>>> no audio visualiser to sample");
        return 0;
    }
    const float raw = frequencyRange == engine::AudioSpectrumAnalyzer::kOverall
                          ? vis->rms(audioSource)
                          : vis->bandVolume(audioSource, frequencyRange);
    // With the default sensitivity of 2, a raw value of 0.3 gives 0.6, and 0.5 or more reaches 1,
    // the level at which beat() lights every lamp.
    return std::clamp(raw * sensitivity, 0.f, 1.f);
}

void TakeExerciseMusVisCtrl::onBeat() { beat(loudness()); }

void TakeExerciseMusVisCtrl::beat(float v) {
    // The parity of the count picks the lamps. On beat 1 the upper row blinks at indices 0, 2, 4
    // and the lower row at 1, 3; on beat 2 they swap. A loudness of 1 overrides this.
    ++count;
    for (size_t i = 0; i < upLamps.size(); ++i)
        if (auto* lamp = engine::alive(upLamps[i]))
            if (v >= 1 || int((i + 1) % 2) == count % 2) lamp->blink(v);
    for (size_t i = 0; i < downLamps.size(); ++i)
        if (auto* lamp = engine::alive(downLamps[i]))
            if (v >= 1 || int((i + 1) % 2) != count % 2) lamp->blink(v);
    if (auto* fw = engine::alive(fwCtrl)) fw->work(v);
    if (auto* light = engine::alive(lightCtrl)) light->pulse(v);
}

void TakeExerciseMusVisCtrl::doStop() {
    for (auto* row : {&upLamps, &downLamps})
        for (auto& w : *row)
            if (auto* lamp = engine::alive(w)) lamp->doStop();
    if (auto* light = engine::alive(lightCtrl)) light->doStop();
    // Resetting the count makes the next show start with the same lamp pattern.
    count = 0;
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::TakeExerciseMusVisCtrl)
ENGINE_HANDLER(pibo::TakeExerciseMusVisCtrl, onBeat)
