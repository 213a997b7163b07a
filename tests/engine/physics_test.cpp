// The physics step: bodies moved in fixedUpdate are found in trigger volumes, and both sides hear
// of each entry and exit once; and a drag area follows a held finger.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/input/InputSystem.h"
#include "engine/json/Json.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/DragArea.h"

using namespace engine;

namespace {

// Walks its body along x by `speed` units a second on every physics step and notes the volumes
// it enters and leaves.
class Walker : public Component {
public:
    float speed = 0;
    // Points to the fixture's list. It must be set before the first contact, as the callbacks use
    // it without a check.
    std::vector<std::string>* seen = nullptr;
    void fixedUpdate() override {
        auto* rb = gameObject()->getComponent<Rigidbody>();
        // One step moves the body by speed times the fixed step, so ten units a second stays ten
        // whatever step the engine is set to.
        rb->movePosition(rb->position() + Vec3{speed * float(Engine::current().options().fixedStep), 0, 0});
    }
    void onTriggerEnter(Component* other) override { seen->push_back("enter " + other->gameObject()->name()); }
    void onTriggerExit(Component* other) override { seen->push_back("exit " + other->gameObject()->name()); }
};

// A volume's own side of the contacts.
class Zone : public Component {
public:
    std::vector<std::string>* seen = nullptr;
    void onTriggerEnter(Component* other) override { seen->push_back("zone hears " + other->gameObject()->name()); }
};

// Holds one engine with an empty scene, and one list that walkers and zones both write to, so that
// the order of callbacks across objects can be checked.
class PhysicsTest : public ::testing::Test {
protected:
    std::unique_ptr<Engine> eng = std::make_unique<Engine>();
    std::vector<std::string> seen;

    void SetUp() override { eng->scenes().createScene("Test"); }

    GameObject* volume(const std::string& name, Vec3 at, Vec3 size, Vec3 euler = {}) {
        auto o = GameObject::create(name);
        o->transform.localPosition = at;
        o->transform.localEulerAngles = euler;
        auto* box = o->addComponent<BoxCollider>();
        box->size = size;
        box->isTrigger = true;
        // The pointer does not own the object, which must be kept alive elsewhere once the local
        // shared pointer is gone.
        return o.get();
    }
    Walker* walker(Vec3 at, float speed) {
        auto o = GameObject::create("Walker");
        o->transform.localPosition = at;
        // The body is added before the walker, which looks for it on its own object in every fixed
        // step.
        o->addComponent<Rigidbody>();
        auto* w = o->addComponent<Walker>();
        w->speed = speed;
        w->seen = &seen;
        return w;
    }
};

TEST_F(PhysicsTest, ABodyWalkingThroughVolumesEntersAndLeavesEachOnce) {
    volume("StoryCenter", {10, 0, 0}, {4, 4, 4});
    // Made like the other volumes and then switched to solid. Walking through it must leave no
    // line in the list.
    volume("Solid", {20, 0, 0}, {4, 4, 4})->getComponent<BoxCollider>()->isTrigger = false;
    auto* zone = volume("LessonCenter", {30, 0, 0}, {4, 4, 4})->addComponent<Zone>();
    zone->seen = &seen;
    walker({0, 0, 0}, 10);
    eng->runFor(0.75);  // at x 7.5: not yet in the first volume (8 to 12)
    EXPECT_TRUE(seen.empty());
    // After 0.85 s the body is near x 8.5, just inside the first volume.
    eng->runFor(0.1);
    EXPECT_EQ(seen, std::vector<std::string>{"enter StoryCenter"});
    // At 3.85 s it is near x 38.5, past the far side of the last volume at 32.
    eng->runFor(3);  // past the solid box (no trigger) and through the second volume
    // The list also fixes the order within one entry: the body hears of it before the volume does.
    EXPECT_EQ(seen, (std::vector<std::string>{"enter StoryCenter", "exit StoryCenter", "enter LessonCenter",
                                              "zone hears Walker", "exit LessonCenter"}));
    EXPECT_EQ(eng->physics().contactCount(), 0u);
}

TEST_F(PhysicsTest, AVolumeTurnedAndScaledHoldsThePointsOfItsOwnBox) {
    auto* o = volume("Turned", {0, 0, 0}, {2, 2, 10}, {0, 90, 0});
    // The scale doubles the z side from 10 to 20, and the quarter turn about y lays it along x, so
    // the box reaches 10 units each way.
    o->transform.localScale = {1, 1, 2};
    auto* box = o->getComponent<BoxCollider>();
    EXPECT_TRUE(box->contains({9.5f, 0, 0}));  // the long side lies along x now, 20 long
    EXPECT_FALSE(box->contains({10.5f, 0, 0}));
    // The side of length 2 now lies along z and ends at 1, so 1.5 is outside.
    EXPECT_FALSE(box->contains({0, 0, 1.5f}));
}

TEST_F(PhysicsTest, ADisabledBodyLeavesItsVolumeAndADisabledVolumeReportsNothingMore) {
    auto* v = volume("EvaCenter", {0, 0, 0}, {4, 4, 4});
    // With speed 0 the walker stays at the centre, so each change below comes from switching
    // something on or off and not from movement.
    auto* w = walker({0, 0, 0}, 0);
    eng->runFor(0.1);
    ASSERT_EQ(seen, std::vector<std::string>{"enter EvaCenter"});
    w->gameObject()->getComponent<Rigidbody>()->setEnabled(false);
    eng->runFor(0.1);
    // The contact is dropped although nobody moved, which is what lets the same volume report a
    // fresh entry later.
    EXPECT_EQ(eng->physics().contactCount(), 0u);
    w->gameObject()->getComponent<Rigidbody>()->setEnabled(true);
    eng->runFor(0.1);
    EXPECT_EQ(seen.back(), "enter EvaCenter") << "back in: a new entry";
    // This time the volume goes away and the body stays. The contact must not outlive either side.
    v->setActive(false);
    eng->runFor(0.1);
    EXPECT_EQ(eng->physics().contactCount(), 0u);
}

TEST_F(PhysicsTest, ADragAreaFollowsTheHeldFingerUntilItsRelease) {
    eng->device().setScreenSize(1080, 1920);
    SceneLoader::instantiate(Json::parse(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Stick", "position": [-300, -500, 0], "components": [
         {"type": "RectTransform", "sizeDelta": [300, 300]}, {"type": "Image"}, {"type": "DragArea"}]}]})"),
                             nullptr, eng->scenes().activeScene(), "test");
    auto* area = eng->scenes().find("Canvas/Stick")->getComponent<DragArea>();
    std::vector<Vec2> drags;
    int released = 0;
    // The argument is a position within the area, where 0 to 1 spans each side.
    area->onDrag = [&](Vec2 n) { drags.push_back(n); };
    area->onRelease = [&] { ++released; };
    const Vec2 corner = area->screenPointOf({0, 0});
    // The canvas centre is (540, 960). Adding the stick's position and taking off half its size of
    // 300 gives (90, 310).
    EXPECT_FLOAT_EQ(corner.x, 540 - 300 - 150);
    EXPECT_FLOAT_EQ(corner.y, 960 - 500 - 150);
    using P = PointerEvent::Phase;
    // The last value is the event's time on the engine clock, so the four events are handed out
    // one after another during the run below.
    eng->input().queue({P::Down, 0, area->screenPointOf({0.25f, 0.5f}), 0.1});
    eng->input().queue({P::Move, 0, area->screenPointOf({1.5f, 0.5f}), 0.2});  // dragged out of it: still its
    eng->input().queue({P::Up, 0, area->screenPointOf({1.5f, 0.5f}), 0.3});
    eng->input().queue({P::Move, 0, area->screenPointOf({0.5f, 0.5f}), 0.4});  // not held: nothing
    eng->runFor(0.5);
    // The press counts as the first drag and the move as the second. The release adds none, and
    // neither does the move after it.
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_NEAR(drags[0].x, 0.25f, 1e-4);
    EXPECT_NEAR(drags[0].y, 0.5f, 1e-4);
    // The value is not cut off at 1, so a handler can tell how far outside the area the finger is.
    EXPECT_NEAR(drags[1].x, 1.5f, 1e-4);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(area->isPressed());

    // Hidden while held: it lets go.
    eng->input().queue({P::Down, 0, area->screenPointOf({0.5f, 0.5f}), eng->time() + 0.01});
    eng->runFor(0.05);
    ASSERT_TRUE(area->isPressed());
    area->gameObject()->setActive(false);
    // The release comes straight from the deactivation, with no engine run in between, so whoever
    // listens is not left with a stick that stays held.
    EXPECT_EQ(released, 2);
}

}  // namespace
