/*
 * Pulses the emission colour of the object's first material: update feeds the frame time to step,
 * which runs tBright up, then tDark down, and mixes the colour from the one in use.
 */
#include "app/routine/QuestionStarCtrl.h"

#include "engine/anim/Renderer.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace pibo {

namespace {
engine::Color mix(double t) {
    const auto& a = QuestionStarCtrl::kRest;
    const auto& b = QuestionStarCtrl::kBright;
    const float f = float(t < 0 ? 0 : t);
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}
}  // namespace

void QuestionStarCtrl::start() {
    // Every star pulses on its own, so it draws with a copy of the shared material.
    if (auto* r = gameObject()->getComponent<engine::Renderer>(); r && r->materialCount() > 0) mat = r->material(0);
}

void QuestionStarCtrl::update() { step(engine::Engine::current().deltaTime()); }

void QuestionStarCtrl::step(double dt) {
    tBright += dt;
    engine::Color c;
    if (tBright <= 1) {
        c = mix(tBright);
    } else {
        // With steps of 0.25 s the fifth call gets here and tDark runs 0.75, 0.5, 0.25, 0, -0.25;
        // mix treats the last as 0 and both timers restart, dropping the overshoot.
        tDark -= dt;
        c = mix(tDark);
        if (tDark < 0) {
            tBright = 0;
            tDark = 1;
        }
    }
    if (mat) mat->setColor("_EmissionColor", c);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::QuestionStarCtrl)
