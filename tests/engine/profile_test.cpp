#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameProfile.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"

using namespace engine;

namespace {

// Work that takes at least this long, measured against a wall clock, so the profile has
// something to find whatever the machine's load (the checks are lower bounds and names only).
constexpr double kBusy = 0.02;

void busy() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kBusy);
    while (std::chrono::steady_clock::now() < end) {}
}

struct SlowUpdater : Component {
    bool slow = false;
    void update() override {
        if (slow) busy();
    }
};
ENGINE_COMPONENT(SlowUpdater)

struct Waiter : Component {};
ENGINE_COMPONENT(Waiter)

FrameTask busyAfterAFrame() {
    co_await nextFrame();
    busy();
}

// Each row makes one piece of work slow in the second tick; the profile names it and its phase,
// and that phase holds at least its time.
TEST(FrameProfileTest, TheSlowestWorkOfATickIsNamedWithItsPhase) {
    struct Case {
        const char* what;
        std::function<void(Engine&, Waiter&, SlowUpdater&)> arrange;
        FrameProfile::Phase phase;
        std::string slowest;
    } cases[] = {
        {"a task's step", [](Engine&, Waiter& w, SlowUpdater&) { w.startTask(busyAfterAFrame()); },
         FrameProfile::Phase::Tasks, "task of Waiter"},
        {"a timer", [](Engine&, Waiter& w, SlowUpdater&) { w.invoke("nap", 0.01, busy); }, FrameProfile::Phase::Timers,
         "timer Waiter.nap"},
        {"a component's update", [](Engine&, Waiter&, SlowUpdater& u) { u.slow = true; }, FrameProfile::Phase::Update,
         "SlowUpdater.update"},
    };
    for (auto& c : cases) {
        Engine eng;
        eng.scenes().createScene("Test");
        auto* waiter = GameObject::create("waiter")->addComponent<Waiter>();
        auto* updater = GameObject::create("updater")->addComponent<SlowUpdater>();
        eng.setProfiling(true);
        eng.tick(1.0 / 60);
        c.arrange(eng, *waiter, *updater);
        eng.tick(1.0 / 60);
        const FrameProfile* p = eng.lastFrame();
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(p->slowest(), c.slowest) << c.what;
        EXPECT_EQ(p->slowestPhase(), c.phase) << c.what;
        EXPECT_GE(p->seconds(c.phase), kBusy) << c.what;
        EXPECT_GE(p->slowestSeconds(), kBusy) << c.what;
        EXPECT_GE(p->total(), p->seconds(c.phase)) << c.what;
        EXPECT_NE(p->summary(0.001).find(std::string(FrameProfile::name(c.phase)) + " "), std::string::npos)
            << p->summary(0.001);
    }
}

TEST(FrameProfileTest, NothingIsTimedUntilProfilingIsOn) {
    Engine eng;
    eng.scenes().createScene("Test");
    EXPECT_EQ(eng.lastFrame(), nullptr);
    eng.setProfiling(true);
    eng.tick(1.0 / 60);
    ASSERT_NE(eng.lastFrame(), nullptr);
    eng.setProfiling(false);
    EXPECT_EQ(eng.lastFrame(), nullptr);
}

}  // namespace
