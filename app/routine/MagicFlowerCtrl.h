#pragma once
#include <random>
#include <vector>

#include "app/routine/MagicTrick.h"

namespace pibo {

// A flower blooms in the left hand and turns into confetti.
class MagicFlowerCtrl : public MagicTrick {
public:
    engine::Prefab flowerFB;
    engine::Prefab confettiFB;
    std::vector<engine::Vec3> flowerEulers;  // by level, in the left hand
    std::vector<engine::Vec3> confettiPositions;

    void serialize(engine::FieldBinder& b) override;

protected:
    void effect() override;
    bool keepsMusicVolume() const override { return true; }
    void onStopped() override;
};

}  // namespace pibo
