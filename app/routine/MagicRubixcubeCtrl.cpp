/*
 * Prepares a cube and confetti, both hidden in the right hand, then lets the timeline show the
 * cube and replace it with the confetti. Placement comes from per-level tables, and finish() in
 * the last step cleans up.
 */
#include "app/routine/MagicRubixcubeCtrl.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"

namespace pibo {

using engine::GameObject;
using engine::Vec3;

void MagicRubixcubeCtrl::serialize(engine::FieldBinder& b) {
    MagicTrick::serialize(b);
    b("cubeFB", cubeFB)("confettiFB", confettiFB)("cubePositions", cubePositions)("cubeEulers", cubeEulers);
    b("cubeScales", cubeScales);
}

void MagicRubixcubeCtrl::effect() {
    GameObject* hand = rHand(level);
    // Shared by both props, so the confetti bursts where the cube was.
    const Vec3 pos = byLevel(cubePositions, level, Vec3{});
    GameObject* cube = prop(cubeFB, hand);
    if (cube) {
        cube->transform.localPosition = pos;
        cube->transform.localEulerAngles = byLevel(cubeEulers, level, Vec3{});
        // byLevel() clamps: with three scales, level 5 takes the third and level 0 the first. An
        // empty table gives 1, the authored size being replaced by unit scale.
        const float s = byLevel(cubeScales, level, 1.0f);
        cube->transform.localScale = {s, s, s};
        cube->setActive(false);
    }
    GameObject* confetti = prop(confettiFB, hand);
    if (confetti) {
        confetti->transform.localPosition = pos;
        confetti->setActive(false);
    }
    bodyMotion("Talking");
    playMusic(7, 0.5f);
    say("别眨眼看清楚哦");

    auto cubeRef = engine::weakRef(cube), confettiRef = engine::weakRef(confetti);
    newSequence();
    step("cube", [cubeRef] {
        if (GameObject* c = engine::alive(cubeRef)) c->setActive(true);
    });
    step("confetti", [this, cubeRef, confettiRef] {
        if (GameObject* c = engine::alive(cubeRef)) c->setActive(false);
        if (GameObject* c = engine::alive(confettiRef)) {
            c->setActive(true);
            toContainer(c);
        }
        sound(30, 1);
        sound(25, 0.4f);
    });
    step("end", [this] { finish(); });
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::MagicRubixcubeCtrl)
