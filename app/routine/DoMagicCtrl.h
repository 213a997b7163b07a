#pragma once
#include <random>
#include <vector>

#include "app/routine/MagicTrick.h"

namespace pibo {

// The ball trick of the baby (a ball under the head vanishes in confetti) and, at the other
// levels, the fire trick (fire, then smoke, then a bird that flies off from the hand).
class DoMagicCtrl : public MagicTrick {
public:
    engine::Prefab ballFB;
    engine::Prefab confettiFB;
    engine::Prefab fireFB;
    engine::Prefab smokeFB;
    engine::Prefab birdFB;
    std::vector<engine::Vec3> firePositions;  // by level, in the right hand
    std::vector<engine::Vec3> smokePositions;

    void serialize(engine::FieldBinder& b) override;

protected:
    void effect() override;

private:
    void ballTrick();
    void fireTrick();
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace pibo
