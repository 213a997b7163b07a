#pragma once
#include <memory>

#include "engine/anim/Material.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace pibo {

// A question star's glow: its emission rises from rest to bright over 1 s and falls back over
// the next second, over and over.
class QuestionStarCtrl : public engine::Component {
public:
    static constexpr engine::Color kRest{0, 0, 0, 1};
    static constexpr engine::Color kBright{0.7917949f, 0.7917949f, 0.7917949f, 1};

    std::shared_ptr<engine::Material> mat;  // this star's own copy
    double tBright = 0;
    double tDark = 1;

    void start() override;
    void update() override;
    // The glow after `dt` more seconds.
    void step(double dt);
};

}  // namespace pibo
