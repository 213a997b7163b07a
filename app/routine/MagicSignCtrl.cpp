/*
 * Starts a body motion, music and a spoken line, then shows fireworks in the 3D container from a
 * timed step, with a second sound before the trick finishes.
 */
#include "app/routine/MagicSignCtrl.h"

#include "engine/anim/ParticleSystem.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"

namespace pibo {

namespace {
// High above and behind Pibo, spread wide.
constexpr engine::Vec3 kFireworksPos{0, 2, -6};
constexpr engine::Vec3 kFireworksShape{5, 1, 1};
}  // namespace

void MagicSignCtrl::serialize(engine::FieldBinder& b) {
    MagicTrick::serialize(b);
    b("fireworksFB", fireworksFB);
}

void MagicSignCtrl::effect() {
    bodyMotion("WeightShift");
    playMusic(7, 0.5f);
    say("来，一起看烟花");
    newSequence();
    // The prop is created inside the step, so unlike a prop built ahead it needs no hiding. Being
    // registered through prop(), it is destroyed by finish().
    step("fireworks", [this] {
        if (engine::GameObject* f = prop(fireworksFB, engine::alive(container3D))) {
            f->transform.localPosition = kFireworksPos;
            if (auto* ps = f->getComponent<engine::ParticleSystem>()) ps->shapeScale = kFireworksShape;
        }
        sound(33, 1);
    });
    step("sound", [] { sound(25, 0.4f); });
    step("end", [this] { finish(); });
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::MagicSignCtrl)
