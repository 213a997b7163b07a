#pragma once
#include <random>
#include <vector>

#include "app/routine/MagicTrick.h"

namespace pibo {

// A Rubik's cube appears in the right hand and bursts into confetti.
class MagicRubixcubeCtrl : public MagicTrick {
public:
    engine::Prefab cubeFB;
    engine::Prefab confettiFB;
    std::vector<engine::Vec3> cubePositions;  // by level, in the right hand
    std::vector<engine::Vec3> cubeEulers;
    std::vector<float> cubeScales;

    void serialize(engine::FieldBinder& b) override;

protected:
    void effect() override;
};

}  // namespace pibo
