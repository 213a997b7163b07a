/*
 * Checks the animation side of the engine: animators, materials, particles, cameras and timelines.
 * Each test builds objects from JSON or in code, in the scene of an engine made fresh for it, then
 * moves the engine's clock in fixed steps and compares the state with values worked out by hand.
 * No real time passes, so results depend on the steps alone. Where a time may fall between two
 * steps the checks allow about one step of tolerance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Camera.h"
#include "engine/anim/Material.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/anim/PlayableDirector.h"
#include "engine/anim/Renderer.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/json/Json.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// Sixty steps a second; the tolerances below are chosen around this size, so a coarser step would
// break them.
constexpr double kStep = 1.0 / 60;

// An asset-like component that names materials, as a configuration holder does.
struct MatHolder : Component {
    std::shared_ptr<Material> body;
    std::vector<std::shared_ptr<Material>> extra;
    // The keys are the ones used in the JSON below. A material is given there by its name, and
    // binding turns the name into the shared object.
    void serialize(FieldBinder& b) override { b("body", body)("extra", extra); }
};
// Makes the type known to the scene loader under its class name, as the JSON's "type" needs.
ENGINE_COMPONENT(MatHolder)

// A figure with a body controller on two layers, built from authored data.
const char* kFigure = R"({
  "name": "P9", "children": [{
    "name": "P9body",
    "components": [{"type": "Animator", "speed": 1, "states": [
      {"state": "idle", "length": 2, "loop": true},
      {"state": "Foot4", "length": 3},
      {"state": "happy", "length": 1.5, "clip": "happy_clip"},
      {"state": "blink", "length": 0.5, "layer": 1, "loop": true},
      {"state": "angry", "length": 1, "layer": 1, "default": true}
    ]}]
  }]
})";

class AnimTest : public ::testing::Test {
protected:
    // Comes before the engine so that it is destroyed after it, and the configuration directory
    // lasts as long as the engine.
    TempDir dir;
    std::unique_ptr<Engine> eng;
    void SetUp() override {
        // Must be written before the engine is created with this directory. The entry "broken" has
        // a word where numbers belong, for the check that a bad property is skipped.
        dir.write("materials.json", R"({"materials": [
            {"name": "lv9BodyMat", "colors": {"_EmissionColor": [2.996079, 2.996079, 2.996079, 1]},
             "textures": {"_EmissionMap": "lv9BodyEmTex"}, "keywords": ["_EMISSION"]},
            {"name": "broken", "colors": {"_Color": ["red"]}}
        ]})");
        Engine::Options o;
        o.configDir = dir.path();
        eng = std::make_unique<Engine>(o);
        // Objects are built into the active scene, so there has to be one first.
        eng->scenes().createScene("Test");
    }
    // Puts the object at the top of the active scene, without a parent. The caller receives a
    // shared pointer to it.
    std::shared_ptr<GameObject> build(const char* json) {
        return SceneLoader::instantiate(Json::parse(json), nullptr, eng->scenes().activeScene(), "test");
    }
};

TEST_F(AnimTest, AnimatorStatesComeFromAuthoredDataAndAdvanceWithTheClock) {
    auto fig = build(kFigure);
    auto* a = fig->find("P9body")->getComponent<Animator>();
    ASSERT_NE(a, nullptr);
    // Foot4 names no clip of its own, so its state name serves as the clip name.
    EXPECT_EQ(a->clipLength("Foot4"), 3);
    EXPECT_EQ(a->clipLength("happy_clip"), 1.5f);
    EXPECT_EQ(a->clipLength("happy"), 0);  // looked up by clip name
    EXPECT_EQ(a->clipLength("Jump"), 0);   // no such clip: no wait
    EXPECT_EQ(a->layerCount(), 2);
    // Default states: the first of layer 0, the marked one of layer 1.
    EXPECT_EQ(a->currentState(0), "idle");
    // The mark beats the order: blink comes first on layer 1, but angry is the default.
    EXPECT_EQ(a->currentState(1), "angry");

    // An explicit start time restarts the state even if it is playing; 1.5 of its 3 seconds then
    // give 0.5.
    ASSERT_TRUE(a->play("Foot4", 0, 0));
    eng->runFor(1.5, kStep);
    EXPECT_NEAR(a->normalizedTime(0), 0.5, 0.01);
    EXPECT_TRUE(a->isPlaying("Foot4", 0));
    a->play("Foot4");  // already playing: goes on
    EXPECT_NEAR(a->normalizedTime(0), 0.5, 0.01);
    a->play("Foot4", 0, 0.9f);
    // The start is a fraction of the length: 0.9 of 3 seconds is 2.7.
    EXPECT_NEAR(a->getCurrentState(0).time, 2.7, 1e-5);
    // 2.7 + 0.31 = 3.01, just past the end of the clip.
    eng->runFor(0.31, kStep);
    EXPECT_FALSE(a->isPlaying(0));  // a non-looping state runs out
    // The state that ran out stays the current one; the animator does not go back to idle.
    EXPECT_EQ(a->currentState(0), "Foot4");

    // Layer 1 runs on its own, looping.
    a->play("blink");
    // No layer was given, so blink was found on layer 1 by its name. 1.25 seconds of a half-second
    // clip make 2.5: the time counts finished loops and does not wrap to 0.5. One step is about
    // 0.033 here, hence the wider tolerance.
    eng->runFor(1.25, kStep);
    EXPECT_TRUE(a->isPlaying(1));
    EXPECT_NEAR(a->normalizedTime(1), 2.5, 0.04);
    EXPECT_EQ(a->currentState(0), "Foot4");

    // An unknown state changes nothing.
    EXPECT_FALSE(a->play("Jump", 0, 0));
    EXPECT_EQ(a->currentState(0), "Foot4");
}

TEST_F(AnimTest, SpeedScalesTheTimeOfAState) {
    auto fig = build(kFigure);
    auto* a = fig->find("P9body")->getComponent<Animator>();
    a->play("Foot4", 0, 0);
    a->setSpeed(2);
    // A 3-second clip at speed 2 has run out after 1.5 s.
    eng->runFor(1.4, kStep);
    // 1.4 seconds at double speed are 2.8 of the 3 seconds.
    EXPECT_TRUE(a->isPlaying(0));
    // The total reaches 1.5 seconds, exactly the end; the extra step carries it over despite
    // rounding.
    eng->runFor(0.1 + kStep, kStep);
    EXPECT_FALSE(a->isPlaying(0));
    a->setSpeed(0);  // frozen in the pose
    // A start time still applies at speed 0, so the pose can be set while frozen.
    a->play("happy", 0, 0.5f);
    eng->runFor(1, kStep);
    EXPECT_FLOAT_EQ(a->normalizedTime(0), 0.5f);
    // An inactive object does not advance.
    a->setSpeed(1);
    // The parent is switched off, not the animator's own object, so this also shows that
    // inactivity reaches the children. The speed is back at 1, which leaves inactivity as the one
    // thing that can hold the time.
    fig->setActive(false);
    eng->runFor(1, kStep);
    EXPECT_FLOAT_EQ(a->normalizedTime(0), 0.5f);
}

TEST_F(AnimTest, ObserverSeesWhatIsPlayedWithTheObjectPath) {
    std::vector<MotionEvent> seen;
    // Set before the figure is built, so that an event from entering the default states would be
    // caught as well.
    AnimationSystem::of(*eng).onPlay = [&](const MotionEvent& e) { seen.push_back(e); };
    auto fig = build(kFigure);
    auto* a = fig->find("P9body")->getComponent<Animator>();
    a->play("happy");
    a->crossFade("blink", 0.25f);
    a->play("nope");
    // Three plays give three events. Entering the default states reports nothing, while the
    // unknown "nope" is reported and marked as not known.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "P9/P9body");
    EXPECT_EQ(seen[0].state, "happy");
    EXPECT_EQ(seen[1].state, "blink");
    // The fade named no layer; the event carries the one where blink was found.
    EXPECT_EQ(seen[1].layer, 1);
    EXPECT_EQ(a->currentState(1), "blink");  // crossfades switch at once
    EXPECT_FALSE(seen[2].known);
}

TEST_F(AnimTest, MaterialsAreSharedByNameAndInstancesArePrivate) {
    auto root = build(R"({"name": "root", "components": [
        {"type": "MatHolder", "body": "lv9BodyMat", "extra": ["coverTranspMat", "lv9BodyMat"]}],
      "children": [{"name": "model", "components": [{"type": "Renderer", "materials": ["lv9BodyMat"]}]}]})");
    auto* holder = root->getComponent<MatHolder>();
    auto* rend = root->find("model")->getComponent<Renderer>();
    ASSERT_TRUE(holder->body);
    // This compares pointers: both must hold the same object, not two with equal contents.
    EXPECT_EQ(holder->body, rend->sharedMaterial());
    EXPECT_EQ(holder->extra.at(1), holder->body);
    EXPECT_EQ(holder->body->getTexture("_EmissionMap"), "lv9BodyEmTex");
    EXPECT_EQ(holder->body->getColor("_EmissionColor"), (Color{2.996079f, 2.996079f, 2.996079f, 1}));
    EXPECT_TRUE(holder->body->isKeywordEnabled("_EMISSION"));
    // Unauthored names still resolve, to an empty material; a bad property is skipped.
    EXPECT_EQ(holder->extra.at(0)->getColor("_EmissionColor"), (Color{0, 0, 0, 0}));
    // The material itself exists; just the color that could not be read is absent.
    EXPECT_FALSE(AnimationSystem::of(*eng).materials().get("broken")->hasColor("_Color"));

    // The feeding glow: a change through the asset shows on the renderer.
    holder->body->setColor("_EmissionColor", {1, 2, 3, 1});
    holder->body->setTexture("_EmissionMap", "lv9BodyEmTex2");
    // The renderer has no copy of its own yet, so it reads the shared material and sees the change
    // at once.
    EXPECT_EQ(rend->effectiveMaterial()->getColor("_EmissionColor"), (Color{1, 2, 3, 1}));
    EXPECT_EQ(rend->effectiveMaterial()->getTexture("_EmissionMap"), "lv9BodyEmTex2");

    // A private copy stops following the shared one.
    auto inst = rend->material();
    // Asking for material() makes the private copy, with the values of that moment;
    // sharedMaterial() and effectiveMaterial() above did not.
    EXPECT_EQ(inst->name(), "lv9BodyMat (Instance)");
    // The shared color changes after the copy was made, so the copy must still show 1, 2, 3.
    holder->body->setColor("_EmissionColor", {0, 0, 0, 1});
    EXPECT_EQ(inst->getColor("_EmissionColor"), (Color{1, 2, 3, 1}));
    EXPECT_EQ(rend->effectiveMaterial(), inst);

    // Cloning an object keeps its references to the shared materials.
    auto copy = instantiate(*root, nullptr);
    EXPECT_EQ(copy->getComponent<MatHolder>()->body, holder->body);
    EXPECT_EQ(copy->find("model")->getComponent<Renderer>()->sharedMaterial(), holder->body);
    // The original renderer has an instance by now, but the clone starts from the shared material
    // without one.
    EXPECT_FALSE(copy->find("model")->getComponent<Renderer>()->hasInstance());
}

TEST_F(AnimTest, ParticleCountFollowsEmissionAndLifetime) {
    auto obj = build(R"({"name": "fireworks", "components": [{"type": "ParticleSystem", "playOnAwake": false,
        "rateOverTime": 20, "startLifetime": 1, "burstCount": 5, "duration": 2, "looping": false}]})");
    auto* ps = obj->getComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(ps->particleCount(), 0);

    ps->play();
    // The burst comes with play() itself, before any step of the clock.
    EXPECT_EQ(ps->particleCount(), 5);  // the burst
    eng->runFor(0.5, kStep);
    // 5 from the burst and 20 x 0.5 = 10 from the rate; none has reached its lifetime of one
    // second. The 1 allows for a particle due on the edge of a step.
    EXPECT_NEAR(ps->particleCount(), 15, 1);
    eng->runFor(1.0, kStep);
    // The burst has died; steady state: rate x lifetime.
    EXPECT_NEAR(ps->particleCount(), 20, 1);
    // At 1.5 seconds the two-second cycle still runs.
    EXPECT_TRUE(ps->isEmitting());
    eng->runFor(0.6, kStep);  // the 2-s cycle has ended: no more emission
    EXPECT_FALSE(ps->isEmitting());
    // Emission has ended, but particles born in the last second are still there, so the system
    // counts as alive.
    EXPECT_TRUE(ps->isAlive());
    // Longer than the one-second lifetime, so even the last particle has gone.
    eng->runFor(1.1, kStep);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());  // a one-shot system stops once empty

    ps->looping = true;
    ps->play();
    eng->runFor(2.5, kStep);
    // The second cycle began at 2 seconds, so at 2.5 its burst of 5 is still alive on top of the
    // steady 20.
    EXPECT_NEAR(ps->particleCount(), 25, 1);  // every cycle starts with its burst
    eng->runFor(1, kStep);
    // At 3.5 seconds that burst has died and the next is not due until 4.
    EXPECT_NEAR(ps->particleCount(), 20, 1);
    ps->stop();
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_GT(ps->particleCount(), 0);  // live particles finish their lifetime
    eng->runFor(1.1, kStep);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->play();
    // With true the live particles are removed at once, here the burst that play() has just made.
    ps->stop(true);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->maxParticles = 3;
    // The limit cuts the request from 10 to 3. Emitting by hand works although the system is
    // stopped.
    ps->emit(10);
    EXPECT_EQ(ps->particleCount(), 3);

    // Playing on awake by default.
    auto auto_ = build(R"({"name": "confetti", "components": [{"type": "ParticleSystem", "burstCount": 7}]})");
    EXPECT_TRUE(auto_->getComponent<ParticleSystem>()->isPlaying());
    // No step has run yet: the burst belongs to the building of the object.
    EXPECT_EQ(auto_->getComponent<ParticleSystem>()->particleCount(), 7);
}

TEST_F(AnimTest, CameraCullingMaskAndMainCamera) {
    auto camObj = build(R"({"name": "Main Camera", "tag": "MainCamera",
                            "components": [{"type": "Camera", "cullingMask": 256}]})");
    auto* cam = camObj->getComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    // 256 is 1 << 8, so layer 8 alone is seen.
    for (int layer = 0; layer < 32; ++layer) EXPECT_EQ(cam->seesLayer(layer), layer == 8) << layer;
    // -1 has all 32 bits set. Layer 32 has no bit and must give false, since shifting a 32-bit
    // value that far is undefined.
    cam->setCullingMask(-1);
    for (int layer = 0; layer < 32; ++layer) EXPECT_TRUE(cam->seesLayer(layer)) << layer;
    EXPECT_FALSE(cam->seesLayer(32));

    // This camera has no MainCamera tag, so it counts among all cameras but never stands in as the
    // main one, even when the tagged one is disabled.
    auto other = GameObject::create("PlayerCam");
    other->addComponent<Camera>();
    EXPECT_EQ(Camera::main(), cam);
    EXPECT_EQ(Camera::allCameras().size(), 2u);
    cam->setEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    cam->setEnabled(true);
    camObj->destroy();
    // The checks after destroy() are made once a step has run, which completes the removal.
    eng->tick(kStep);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCameras().size(), 1u);
}

TEST_F(AnimTest, CameraProjectsBothWaysThroughItsRig) {
    // Half as wide as high, so the horizontal half-extent is half the vertical one.
    eng->device().setScreenSize(1000, 2000);
    auto rig = GameObject::create("Rig");
    rig->transform.localPosition = {1, 2, 3};
    rig->transform.localEulerAngles = {0, 90, 0};  // looks along world +x
    rig->transform.localScale = {2, 2, 2};
    auto camObj = GameObject::create("Cam", rig.get());
    camObj->transform.localPosition = {0, 0.5f, 0};  // 1 unit up in the world: the rig's scale
    auto* cam = camObj->addComponent<Camera>();
    cam->setFieldOfView(90);  // tan(45°) = 1: the top edge is one unit up per unit ahead
    // The rig's position (1, 2, 3) plus the camera's 0.5 doubled by the scale.
    const Vec3 eye{1, 3, 3};

    auto near = [](Vec3 a, Vec3 b) { return (a - b).length() < 1e-3f; };
    const Ray centre = cam->screenPointToRay({500, 1000});
    EXPECT_TRUE(near(centre.origin, eye));
    EXPECT_TRUE(near(centre.direction, {1, 0, 0}));
    // Known points: ahead, the top edge (45° up), the right edge (half as wide as high).
    const std::pair<Vec3, Vec3> cases[] = {
        {eye + Vec3{2, 0, 0}, {500, 1000, 2}},
        {eye + Vec3{2, 2, 0}, {500, 2000, 2}},
        {eye + Vec3{2, 0, -1}, {1000, 1000, 2}},
        {eye + Vec3{4, -1, 0.5f}, {375, 750, 4}},
    };
    // The last case traced: 4 units ahead the view reaches 4 up and 2 to the side. One down is a
    // quarter of the half-height, 1000 - 250 = 750. World +z lies to the left, so 0.5 is a quarter
    // of the half-width, 500 - 125 = 375. The third number is the depth ahead.
    for (auto& [world, screen] : cases) {
        EXPECT_TRUE(near(cam->worldToScreen(world), screen)) << screen.x << "," << screen.y;
        const Ray r = cam->screenPointToRay({screen.x, screen.y});
        EXPECT_NEAR(r.direction.length(), 1, 1e-5);
        // The way back: going along the ray by the straight distance from the eye, not by the
        // depth, must lead to the same point.
        EXPECT_TRUE(near(r.origin + r.direction * ((world - eye).length()), world)) << screen.x << "," << screen.y;
    }
    EXPECT_LE(cam->worldToScreen(eye - Vec3{1, 0, 0}).z, 0);  // behind
}

TEST_F(AnimTest, TimelinePlaysForItsDurationAndReportsTheStop) {
    auto obj = build(R"({"name": "UpdateTimeLine",
                         "components": [{"type": "PlayableDirector", "duration": 4.5, "wrapMode": "None"}]})");
    auto* pd = obj->getComponent<PlayableDirector>();
    ASSERT_NE(pd, nullptr);
    std::vector<double> stops;
    // Stores the engine time of each stop, so both the number of stops and their moment can be
    // checked.
    int id = pd->addStoppedListener([&](PlayableDirector&) { stops.push_back(eng->time()); });
    EXPECT_FALSE(pd->isPlaying());
    pd->play();
    eng->runFor(2, kStep);
    EXPECT_NEAR(pd->time(), 2, 1e-6);
    pd->pause();
    eng->runFor(1, kStep);
    EXPECT_NEAR(pd->time(), 2, 1e-6);
    pd->resume();
    eng->runFor(3, kStep);
    ASSERT_EQ(stops.size(), 1u);
    // 2 seconds played, 1 paused and the remaining 2.5 make 5.5. The stop is noticed on a step, so
    // it may come one step late.
    EXPECT_NEAR(stops[0], 5.5, kStep + 1e-9);
    EXPECT_EQ(pd->state(), PlayableDirector::State::Stopped);
    EXPECT_EQ(pd->time(), 0);

    pd->setWrapMode(PlayableDirector::WrapMode::Loop);
    pd->play();
    eng->runFor(5, kStep);
    EXPECT_TRUE(pd->isPlaying());
    // 5 seconds are one full pass of 4.5 and 0.5 of the next.
    EXPECT_NEAR(pd->time(), 0.5, 0.02);
    pd->stop();
    // A stop by hand reports too, while the wrap during the loop did not; otherwise there would be
    // three entries.
    EXPECT_EQ(stops.size(), 2u);
    pd->removeStoppedListener(id);
    pd->setWrapMode(PlayableDirector::WrapMode::Hold);
    pd->play();
    eng->runFor(6, kStep);
    EXPECT_TRUE(pd->isPlaying());
    // Hold stays at the exact end and still counts as playing, so it takes a stop() to end it.
    EXPECT_EQ(pd->time(), 4.5);
    pd->stop();
    // The listener was removed before this run, so the last stop adds nothing.
    EXPECT_EQ(stops.size(), 2u);
}

}  // namespace
