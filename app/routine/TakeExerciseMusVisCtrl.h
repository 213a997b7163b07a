#pragma once
#include <memory>
#include <vector>

#include "engine/anim/Material.h"
#include "engine/audio/AudioSpectrumAnalyzer.h"
#include "engine/core/Component.h"

namespace pibo {

class LampCtrl;
class TakeExerciseFWCtrl;
class TakeExerciseLightCtrl;

// The exercise light show: on each beat of the exercise music the lamps blink in alternating
// rows (all of them at full loudness), the fireworks burst and the light pulses.
class TakeExerciseMusVisCtrl : public engine::Component {
public:
    int audioSource = 0;     // index of the analysed source
    int frequencyRange = 7;  // band; 7 is the overall loudness
    float sensitivity = 2;
    std::shared_ptr<engine::Material> mat;
    std::vector<std::weak_ptr<LampCtrl>> upLamps;
    std::vector<std::weak_ptr<LampCtrl>> downLamps;
    std::weak_ptr<TakeExerciseFWCtrl> fwCtrl;
    std::weak_ptr<TakeExerciseLightCtrl> lightCtrl;
    std::weak_ptr<engine::AudioSpectrumAnalyzer> visualizer;  // the analyser of the music
    int count = 0;

    void serialize(engine::FieldBinder& b) override;
    void start() override;
    // Bound to the analyser's beat event.
    void onBeat();
    // The beat's loudness times the sensitivity, within 0..1.
    float loudness() const;
    // Lights the lamps, fires and pulses for a beat of loudness v.
    void beat(float v);
    void doStop();
};

}  // namespace pibo
