#pragma once
#include <memory>
#include <random>
#include <vector>

#include "engine/anim/ParticleSystem.h"
#include "engine/core/Component.h"

namespace pibo {

// The exercise's two fireworks: a steady trickle, and a burst on every beat that grows with
// its loudness.
class TakeExerciseFWCtrl : public engine::Component {
public:
    static constexpr float kRate = 75;
    std::vector<std::weak_ptr<engine::ParticleSystem>> particleSystems;

    void serialize(engine::FieldBinder& b) override;
    void start() override;
    void work(float v);

private:
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace pibo
