#pragma once
#include <random>
#include <vector>

#include "app/routine/MagicTrick.h"

namespace pibo {

// Fireworks over the scene.
class MagicSignCtrl : public MagicTrick {
public:
    engine::Prefab fireworksFB;

    void serialize(engine::FieldBinder& b) override;

protected:
    void effect() override;
};

}  // namespace pibo
