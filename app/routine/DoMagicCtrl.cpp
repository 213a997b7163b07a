/*
 * Plays one of two tricks, chosen by level: a ball that bursts into confetti at level 1, a fire
 * that turns into a bird at the others. Each trick first creates its props, starts the music and
 * the spoken line, and then queues named steps on a new sequence. The steps share the props
 * through weak references, and the last one calls finish().
 */
#include "app/routine/DoMagicCtrl.h"

#include "app/frame/EmotionPlayer.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"
#include "engine/tween/TweenManager.h"

namespace pibo {

using engine::GameObject;
using engine::Vec3;

namespace {
// The ball slides out from behind the head, then jumps off to a random side.
constexpr Vec3 kBallStart{-1, -0.126f, 0.008f};
// Only x differs from the start, so the ball slides 0.4 units sideways.
constexpr Vec3 kBallShown{-0.6f, -0.126f, 0.008f};
// With the slide's 0.4 seconds, the ball is out 0.83 seconds after the trick starts.
constexpr double kBallSlideDelay = 0.43;
constexpr double kBallSlideSeconds = 0.4;
constexpr float kBallLandX = 0.72f;
constexpr float kBallLandY = -0.4f;
constexpr float kBallLandZ = 0.5f;
constexpr float kBallJumpPower = 1.6f;
constexpr double kBallJumpSeconds = 4;
// The bird waits in the hand, turned to fly off over Pibo's shoulder.
constexpr Vec3 kBirdPos{0, 0.03f, 0};
constexpr Vec3 kBirdEuler{-42.119f, -117.861f, -48.859f};
constexpr float kBirdDistance = 2;
constexpr double kBirdSeconds = 4;
}  // namespace

void DoMagicCtrl::serialize(engine::FieldBinder& b) {
    MagicTrick::serialize(b);
    b("ballFB", ballFB)("confettiFB", confettiFB)("fireFB", fireFB)("smokeFB", smokeFB)("birdFB", birdFB);
    b("firePositions", firePositions)("smokePositions", smokePositions);
}

void DoMagicCtrl::effect() {
    if (level == 1)
        ballTrick();
    else
        fireTrick();
}

void DoMagicCtrl::ballTrick() {
    GameObject* headRig = rig(0);
    GameObject* ball = prop(ballFB, head(level));
    // The ball may be missing; the emotion, the sounds and the steps still run, so the trick
    // reaches its end.
    if (ball) {
        ball->transform.localPosition = kBallStart;
        engine::tweens()
            .moveLocal(*ball, kBallShown, kBallSlideSeconds)
            .setDelay(kBallSlideDelay)
            .setEase(engine::Ease::InBack);
    }
    if (headRig) EmotionPlayer::Current()->EmotionSwitch(headRig, "blink-hello", 0);
    playMusic(7, 0.5f);
    say("别眨眼看清楚哦");

    // The steps run later, when the ball may already be destroyed, so they hold a weak reference
    // and check it each time.
    std::weak_ptr<GameObject> ballRef = engine::weakRef(ball);
    // Drawn once per show: the ball lands between 0.72 to the left and 0.72 to the right of the
    // middle.
    const float x = std::uniform_real_distribution<float>(-kBallLandX, kBallLandX)(rng_);
    newSequence();
    step("ballJump", [this, ballRef, x] {
        if (GameObject* b = engine::alive(ballRef)) {
            // Moved out of the head before the jump starts, so that the flight does not follow the
            // head's movements.
            toContainer(b);
            engine::tweens().jump(*b, {x, kBallLandY, kBallLandZ}, kBallJumpPower, 1, kBallJumpSeconds, true);
        }
        sound(29, 1);
    });
    step("confetti", [this, ballRef] {
        GameObject* b = engine::alive(ballRef);
        if (GameObject* c = prop(confettiFB, engine::alive(container3D))) {
            // Copying a local position fits only between objects under the same parent; the
            // confetti is created in the container that the ball was moved to for its jump.
            if (b) c->transform.localPosition = b->transform.localPosition;
            c->setActive(true);
        }
        if (b) {
            // A jump still under way would go on moving the hidden ball, so its tweens are ended
            // before it is switched off.
            engine::tweens().killTweensOf(b);
            b->setActive(false);
        }
        sound(30, 1);
        sound(25, 0.4f);
    });
    step("ballEnd", [this] { finish(); });
}

// All three props are created up front in the right hand and hidden; the steps then only switch
// them on and off. A prop that could not be created is skipped, and the rest of the trick goes on.
void DoMagicCtrl::fireTrick() {
    GameObject* hand = rHand(level);
    GameObject* fire = prop(fireFB, hand);
    GameObject* smoke = prop(smokeFB, hand);
    GameObject* bird = prop(birdFB, hand);
    if (fire) {
        // The positions depend on the level because the hand does; Vec3{} is passed as the
        // fallback.
        fire->transform.localPosition = byLevel(firePositions, level, Vec3{});
        fire->setActive(false);
    }
    if (smoke) {
        smoke->transform.localPosition = byLevel(smokePositions, level, Vec3{});
        smoke->setActive(false);
    }
    if (bird) {
        bird->transform.localPosition = kBirdPos;
        bird->transform.localEulerAngles = kBirdEuler;
        bird->setActive(false);
    }
    bodyMotion("StandingIdle03");
    playMusic(15, 1);
    say("见证奇迹的时刻");

    auto fireRef = engine::weakRef(fire), smokeRef = engine::weakRef(smoke), birdRef = engine::weakRef(bird);
    newSequence();
    step("fire", [fireRef] {
        if (GameObject* f = engine::alive(fireRef)) f->setActive(true);
        sound(26, 0.5f);
        sound(24, 0.5f);
    });
    // Fire and smoke change places in one step, so there is no gap between them.
    step("smoke", [fireRef, smokeRef] {
        if (GameObject* f = engine::alive(fireRef)) f->setActive(false);
        if (GameObject* s = engine::alive(smokeRef)) s->setActive(true);
    });
    step("bird", [this, birdRef] {
        if (GameObject* b = engine::alive(birdRef)) {
            b->setActive(true);
            // The bird leaves the hand before it flies, so the hand's motion does not carry it
            // along. It covers 2 units in 4 seconds, half a unit per second on average.
            toContainer(b);
            flyForward(b, kBirdDistance, kBirdSeconds, false);
        }
        sound(28, 1);
        sound(25, 0.4f);
    });
    step("smokeOff", [smokeRef] {
        if (GameObject* s = engine::alive(smokeRef)) s->setActive(false);
    });
    step("fireEnd", [this] { finish(); });
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::DoMagicCtrl)
