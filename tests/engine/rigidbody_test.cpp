// Rigid bodies moved by their velocity and gravity, and ray casts against sphere colliders.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// The directory is declared before the engine, so it is destroyed after it and is there for the
// engine's whole life.
class PhysicsTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<Engine> eng;
    void SetUp() override {
        Engine::Options o;
        o.configDir = dir.path();
        eng = std::make_unique<Engine>(o);
        eng->scenes().createScene("Test");
    }
    std::shared_ptr<GameObject> build(const char* json) {
        return SceneLoader::instantiate(Json::parse(json), nullptr, eng->scenes().activeScene(), "test");
    }
};

TEST_F(PhysicsTest, ARayEntersTheSphereWhereItsScaledRadiusBegins) {
    // Under a parent scaled by 2: the ball's radius 1 in its own units at scale 0.3 is 0.6 in the world.
    auto root = build(R"({"name": "holder", "position": [0, 1, 5], "scale": [2, 2, 2], "children": [
        {"name": "Ball", "scale": [0.3, 0.3, 0.3],
         "components": [{"type": "SphereCollider", "radius": 1, "isTrigger": true}]}]})");
    auto* s = root->find("Ball")->getComponent<SphereCollider>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isTrigger);
    // The radius is multiplied by the scales of the object and its parent: 1 x 0.3 x 2 = 0.6.
    EXPECT_NEAR(s->worldRadius(), 0.6f, 1e-5);
    // The ball has no position of its own, so its centre is the holder's, (0, 1, 5). A straight
    // ray from z 0 meets it at 5 - 0.6 = 4.4. At x 0.59 the half chord is about 0.109, which gives
    // about 4.891. A ray that starts inside hits at distance 0.
    struct Case {
        const char* name;
        Vec3 origin, direction;
        bool hit;
        float distance;
    } cases[] = {
        {"straight at it", {0, 1, 0}, {0, 0, 1}, true, 4.4f},
        {"grazing inside the radius", {0.59f, 1, 0}, {0, 0, 1}, true, 5 - std::sqrt(0.36f - 0.59f * 0.59f)},
        {"just outside the radius", {0.61f, 1, 0}, {0, 0, 1}, false, 0},
        {"pointing away", {0, 1, 0}, {0, 0, -1}, false, 0},
        {"from inside", {0, 1, 5.1f}, {0, 0, 1}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float d = -1;
        EXPECT_EQ(s->raycast(c.origin, c.direction, d), c.hit);
        // The distance means something only for a hit, so it is not compared on a miss.
        if (c.hit) {
            EXPECT_NEAR(d, c.distance, 1e-4);
        }
    }
    // A collider that is off, or whose object is inactive, is not hit.
    float d = 0;
    s->setEnabled(false);
    EXPECT_FALSE(s->raycast({0, 1, 0}, {0, 0, 1}, d));
    s->setEnabled(true);
    // The holder is switched off and not the ball, so the check must take the state of the parents
    // into account.
    root->setActive(false);
    EXPECT_FALSE(s->raycast({0, 1, 0}, {0, 0, 1}, d));
}

TEST_F(PhysicsTest, AKinematicBodyStaysWhereItsTransformPutsIt) {
    auto body = build(R"({"name": "Pibo", "components": [{"type": "Rigidbody", "useGravity": true}]})");
    auto* rb = body->getComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    rb->isKinematic = true;
    eng->runFor(1);
    // Compared exactly and not with a tolerance, since a kinematic body must not move at all, even
    // with gravity turned on.
    EXPECT_EQ(body->worldPosition().y, 0);
    // Gravity must not build up unseen either, or the body would start with that speed once it is
    // dynamic again.
    EXPECT_EQ(rb->velocity.y, 0);
    // Dynamic again, it falls under gravity.
    rb->isKinematic = false;
    eng->runFor(1);
    EXPECT_LT(body->worldPosition().y, -4);
    // Starting from rest, one second of falling gives a speed of about kGravity, which is negative
    // as down is minus y. The tolerance leaves room for the stepping.
    EXPECT_NEAR(rb->velocity.y, Rigidbody::kGravity, 0.5);
}

}  // namespace
