#pragma once
#include <random>
#include <vector>

#include "app/routine/MagicTrick.h"

namespace pibo {

// Three birds fly out of Pibo's hands.
class MagicSign2Ctrl : public MagicTrick {
public:
    engine::Prefab birdFB;
    std::vector<engine::Vec3> birdStartPositions;  // by level, in the 3D container

    void serialize(engine::FieldBinder& b) override;

protected:
    void effect() override;
};

}  // namespace pibo
