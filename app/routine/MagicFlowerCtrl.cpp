/*
 * Builds the flower trick: both props are created hidden under the left hand, and timed steps then
 * reveal the flower, open it and swap it for the confetti. effect() lays out the whole timeline at
 * once, while the base class supplies the step times and removes the props at the end. The body
 * animator is frozen during the bloom, so both a normal run and a stop have to set its speed back
 * to 1.
 */
#include "app/routine/MagicFlowerCtrl.h"

#include "app/frame/EmotionPlayer.h"
#include "engine/anim/Animator.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"

namespace pibo {

using engine::GameObject;
using engine::Vec3;

namespace {
const char* kParts[] = {"group1", "hearts", "petalss"};
constexpr float kBloomSpeed = 15;

engine::Animator* animatorOf(GameObject* o) { return o ? o->getComponent<engine::Animator>() : nullptr; }
}  // namespace

void MagicFlowerCtrl::serialize(engine::FieldBinder& b) {
    MagicTrick::serialize(b);
    b("flowerFB", flowerFB)("confettiFB", confettiFB)("flowerEulers", flowerEulers)("confettiPositions",
                                                                                    confettiPositions);
}

void MagicFlowerCtrl::effect() {
    GameObject* hand = lHand(level);
    GameObject* flower = prop(flowerFB, hand);
    if (flower) {
        flower->transform.localPosition = {};
        flower->transform.localScale = {1, 1, 1};
        flower->transform.localEulerAngles = byLevel(flowerEulers, level, Vec3{});
        // With these parts off, the "flower" step shows only the rest of the model; "bloom" turns
        // them on.
        for (const char* p : kParts)
            if (GameObject* part = flower->find(p)) part->setActive(false);
        flower->setActive(false);
    }
    GameObject* confetti = prop(confettiFB, hand);
    if (confetti) {
        confetti->transform.localPosition = byLevel(confettiPositions, level, Vec3{});
        confetti->setActive(false);
    }
    GameObject* body = rig(1);
    if (auto* a = animatorOf(body)) a->play("UnarmedEquipTorch01");
    playMusic(7, -1);
    say("见证奇迹的时刻");

    // The steps run later, when a prop or the model may be gone, so they hold weak references and
    // check them on use.
    auto flowerRef = engine::weakRef(flower), confettiRef = engine::weakRef(confetti), bodyRef = engine::weakRef(body);
    newSequence();
    step("flower", [flowerRef] {
        if (GameObject* f = engine::alive(flowerRef)) f->setActive(true);
    });
    step("bloom", [flowerRef, bodyRef] {
        if (GameObject* f = engine::alive(flowerRef)) {
            for (const char* p : kParts)
                if (GameObject* part = f->find(p)) part->setActive(true);
            if (auto* a = animatorOf(f)) {
                a->play("flower_encom");
                a->setSpeed(kBloomSpeed);
            }
        }
        if (auto* a = animatorOf(engine::alive(bodyRef))) a->setSpeed(0);  // Pibo holds the pose
    });
    step("confetti", [this, flowerRef, confettiRef, bodyRef] {
        if (GameObject* f = engine::alive(flowerRef)) f->setActive(false);
        if (GameObject* c = engine::alive(confettiRef)) {
            // Reparented before it is shown, so the burst no longer follows the hand.
            toContainer(c);
            c->setActive(true);
        }
        if (auto* a = animatorOf(engine::alive(bodyRef))) a->setSpeed(1);
        sound(30, 1);
        sound(25, 0.4f);
    });
    step("idle", [bodyRef] {
        if (GameObject* b = engine::alive(bodyRef)) EmotionPlayer::Current()->BodySwitch(b, "idle");
    });
    step("end", [this] { finish(); });
}

// A stop may fall between "bloom" and "confetti", while the speed is still 0; without the reset
// "idle" would stand frozen.
void MagicFlowerCtrl::onStopped() {
    GameObject* body = rig(1);
    if (auto* a = animatorOf(body)) {
        a->setSpeed(1);
        a->play("idle");
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::MagicFlowerCtrl)
