#pragma once
#include <memory>

#include "engine/anim/PostProcessVolume.h"
#include "engine/core/Component.h"

namespace pibo {

// Pulses the scene's post-processing brightness (parameter 1 of effect 1 of the volume's profile,
// at rest 1) on each beat of the exercise music.
class TakeExerciseLightCtrl : public engine::Component {
public:
    static constexpr size_t kEffect = 1, kParameter = 1;
    std::weak_ptr<engine::PostProcessVolume> volume;
    float level = 0;
    float t = 0;
    bool active = false;

    void serialize(engine::FieldBinder& b) override;
    void update() override;
    void pulse(float v);
    void doStop();
    float brightness() const;

private:
    void set(float value);
};

}  // namespace pibo
