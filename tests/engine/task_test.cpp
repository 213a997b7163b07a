/*
 * Runs coroutine tasks and named timers on a component and checks when they resume and when they
 * end. Each test starts a task through the host component, moves the engine clock by hand with
 * runFor or tick, and then looks at a log or a counter that the coroutine fills through pointers.
 * Destruction counters show when a coroutine's locals are released, which is how the tests tell a
 * task that was really ended from one that is merely not resumed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"

using namespace engine;

namespace {

struct Host : Component {};

// Placed as a local in a coroutine, it adds one to the counter when the coroutine's frame is torn
// down, whether by a normal end, a stop or an exception.
struct Guard {
    int* destroyed;
    ~Guard() { ++*destroyed; }
};

// The scene is created before the object that goes into it. The owner returned by create is not
// kept, so host stays valid only while the engine holds the object.
class TaskTest : public ::testing::Test {
protected:
    Engine eng;
    Host* host = nullptr;
    void SetUp() override {
        eng.scenes().createScene("Test");
        host = GameObject::create("host")->addComponent<Host>();
    }
};

// The arguments are pointers to the test's locals, so those locals must outlive the task; a
// reference to a temporary would dangle after the first wait.
FrameTask waitTwice(std::vector<double>* seen, int* destroyed) {
    Guard g{destroyed};
    seen->push_back(Engine::current().time());
    co_await seconds(1.0);
    seen->push_back(Engine::current().time());
    co_await seconds(1.0);
    seen->push_back(Engine::current().time());
}

TEST_F(TaskTest, BodyRunsAtOnceAndResumesOnFirstTickPastTheWait) {
    std::vector<double> seen;
    int destroyed = 0;
    auto h = host->startTask(waitTwice(&seen, &destroyed));
    ASSERT_EQ(seen.size(), 1u);  // ran up to its first wait inside startTask
    // 99 ticks of 0.01 s stop just short of the 1 s wait; the two ticks after them carry the clock
    // to about 1.01 and past it.
    eng.runFor(0.99, 0.01);
    EXPECT_EQ(seen.size(), 1u);
    eng.runFor(0.02, 0.01);
    ASSERT_EQ(seen.size(), 2u);
    // The allowed error is one 0.01 s tick plus a little for rounding, since a wait can end only
    // on a tick.
    EXPECT_NEAR(seen[1], 1.0, 0.011);
    eng.runFor(1.1, 0.01);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(h.isRunning());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(eng.tasks().liveCount(), 0u);
}

TEST_F(TaskTest, StoppedTaskIsNeverResumedAndItsLocalsAreDestroyed) {
    std::vector<double> seen;
    int destroyed = 0;
    auto h = host->startTask(waitTwice(&seen, &destroyed));
    host->stopTask(h);
    EXPECT_EQ(destroyed, 1);  // at once, not at the next tick
    eng.runFor(5);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FALSE(h.isRunning());

    // stop-all ends every task of the component
    auto a = host->startTask(waitTwice(&seen, &destroyed));
    auto b = host->startTask(waitTwice(&seen, &destroyed));
    host->stopAllTasks();
    eng.runFor(3);
    EXPECT_EQ(destroyed, 3);
    // One entry from the first task and one each from a and b: each ran to its first wait inside
    // startTask and no further.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(TaskTest, DeactivatingOrDestroyingTheObjectStopsItsTasks) {
    std::vector<double> seen;
    int destroyed = 0;
    host->startTask(waitTwice(&seen, &destroyed));
    host->gameObject()->setActive(false);
    EXPECT_EQ(destroyed, 1);
    host->gameObject()->setActive(true);
    eng.runFor(3);
    // Switching the object back on does not revive the stopped task, so there is still just the
    // entry made at the start.
    EXPECT_EQ(seen.size(), 1u);

    // a parent's deactivation reaches tasks of components below it
    auto parent = GameObject::create("parent");
    auto* child = GameObject::create("child", parent.get())->addComponent<Host>();
    child->startTask(waitTwice(&seen, &destroyed));
    parent->setActive(false);
    EXPECT_EQ(destroyed, 2);

    // starting on an inactive object does nothing
    auto h = child->startTask(waitTwice(&seen, &destroyed));
    EXPECT_FALSE(h.isRunning());

    host->startTask(waitTwice(&seen, &destroyed));
    host->gameObject()->destroy();
    // The count goes from 2 to 3 for the host's task alone, so the task refused on the inactive
    // object added nothing to it.
    EXPECT_EQ(destroyed, 3);
}

FrameTask stopsItself(Host* self, std::vector<std::string>* log) {
    log->push_back("start");
    co_await nextFrame();
    // The coroutine is running at this moment, so its frame cannot be destroyed under it; the stop
    // takes effect when it reaches the next co_await.
    self->stopAllTasks();
    log->push_back("after stop");  // the step runs on to its next wait
    co_await nextFrame();
    log->push_back("never");
}

TEST_F(TaskTest, StoppingFromInsideFinishesTheStepThenEnds) {
    std::vector<std::string> log;
    auto h = host->startTask(stopsItself(host, &log));
    eng.runFor(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "after stop"}));
    EXPECT_FALSE(h.isRunning());
}

FrameTask child(std::vector<std::string>* log) {
    log->push_back("child");
    co_await seconds(0.5);
    log->push_back("child done");
}

FrameTask parent(std::vector<std::string>* log, bool* flag) {
    // The child starts within the same call, which is why "child" is already logged when startTask
    // returns; the parent goes on once the child has finished.
    co_await child(log);
    log->push_back("parent after child");
    co_await until([flag] { return *flag; });
    log->push_back("flag");
    co_await endOfFrame();
    log->push_back("end of frame");
}

TEST_F(TaskTest, AwaitsAnotherTaskAPredicateAndTheEndOfFrame) {
    std::vector<std::string> log;
    bool flag = false;
    host->startTask(parent(&log, &flag));
    EXPECT_EQ(log, std::vector<std::string>{"child"});
    // 0.6 s covers the child's 0.5 s wait, after which the parent is held by the predicate however
    // long the clock runs.
    eng.runFor(0.6);
    EXPECT_EQ(log.back(), "parent after child");
    eng.runFor(1);
    EXPECT_EQ(log.back(), "parent after child");
    flag = true;
    eng.tick(1.0 / 60);
    EXPECT_EQ(log.back(), "end of frame");  // predicate and end-of-frame in the same tick
}

FrameTask spinsOnZero(int* steps) {
    for (;;) {
        ++*steps;
        co_await seconds(0);
    }
}

TEST_F(TaskTest, ZeroSecondWaitsResumeOncePerTick) {
    int steps = 0;
    host->startTask(spinsOnZero(&steps));
    eng.runFor(10.0 / 60);
    // One step inside startTask plus one for each of ten ticks of 1/60 s. A zero wait that resumed
    // within the same tick would spin forever.
    EXPECT_EQ(steps, 11);
}

FrameTask throws(int* destroyed) {
    Guard g{destroyed};
    // Waiting first makes the exception come out during a tick, not inside startTask, so the test
    // covers the engine's loop.
    co_await nextFrame();
    throw std::runtime_error("boom");
}

TEST_F(TaskTest, AFailingTaskEndsWithoutEscapingTheLoop) {
    int destroyed = 0;
    auto h = host->startTask(throws(&destroyed));
    EXPECT_NO_THROW(eng.runFor(0.1));
    EXPECT_FALSE(h.isRunning());
    EXPECT_EQ(destroyed, 1);
}

TEST_F(TaskTest, ReArmingANamedTimerLeavesOnePendingShot) {
    int fired = 0;
    host->invoke("wait", 5, [&] { ++fired; });
    eng.runFor(3);
    // Armed again at 3 s, the shot is due at 8 s. At 5.5 s the first one would have fired, yet the
    // count is 0; at 8.1 s it is 10, and 11 would mean both had run.
    host->invoke("wait", 5, [&] { fired += 10; });  // replaces the first shot
    EXPECT_TRUE(host->isInvoking("wait"));
    eng.runFor(2.5);
    EXPECT_EQ(fired, 0);
    eng.runFor(2.6);
    EXPECT_EQ(fired, 10);
    EXPECT_FALSE(host->isInvoking("wait"));
    eng.runFor(10);
    EXPECT_EQ(fired, 10);
}

TEST_F(TaskTest, RepeatingTimersCancelAndDieWithTheirComponent) {
    std::vector<double> at;
    host->invokeRepeating("tick", 1, 0.5, [&] { at.push_back(eng.time()); });
    // The first shot comes after 1 s and the next ones every 0.5 s, so 2.01 s holds three: at 1.0,
    // 1.5 and 2.0.
    eng.runFor(2.01, 0.01);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at[0], 1.0, 0.011);
    EXPECT_NEAR(at[2], 2.0, 0.011);
    host->cancelInvoke("tick");
    EXPECT_FALSE(host->isInvoking("tick"));
    eng.runFor(2);
    EXPECT_EQ(at.size(), 3u);

    int fired = 0;
    host->invoke("late", 1, [&] { ++fired; });
    host->gameObject()->setActive(false);  // timers keep running on inactive objects
    eng.runFor(1.1);
    EXPECT_EQ(fired, 1);
    host->gameObject()->setActive(true);
    host->invoke("late", 1, [&] { ++fired; });
    // Unlike deactivation above, destroying the object drops its pending timers, so the count
    // stays at 1.
    host->gameObject()->destroy();
    eng.runFor(2);
    EXPECT_EQ(fired, 1);
}

// Builds a chain of depth + 1 tasks, each awaiting the next before its own wait, so nests(2) gives
// three live tasks and three guards.
FrameTask nests(int depth, std::vector<std::string>* log, int* destroyed) {
    Guard g{destroyed};
    if (depth > 0) co_await nests(depth - 1, log, destroyed);
    co_await seconds(1);
    log->push_back("level " + std::to_string(depth) + " done");
}

FrameTask stopsOwnParent(Host* self, std::vector<std::string>* log) {
    co_await nextFrame();
    self->stopAllTasks();  // a line said inside a turn stops the turn it runs in
    log->push_back("child step finished");
    co_await nextFrame();
    log->push_back("never");
}

FrameTask awaitsSelfStopper(Host* self, std::vector<std::string>* log) {
    co_await stopsOwnParent(self, log);
    log->push_back("parent never resumed");
}

// A task owns the tasks it awaits: every way of ending the parent ends the whole chain.
TEST_F(TaskTest, EndingAParentEndsTheTasksItAwaits) {
    // Each entry ends the same chain in a different way; the handle is used by stopTask alone.
    const std::vector<std::pair<const char*, std::function<void(Host*, TaskHandle&)>>> endings = {
        {"stopTask", [](Host* h, TaskHandle& t) { h->stopTask(t); }},
        {"stopAllTasks", [](Host* h, TaskHandle&) { h->stopAllTasks(); }},
        {"deactivation", [](Host* h, TaskHandle&) { h->gameObject()->setActive(false); }},
        {"destruction", [](Host* h, TaskHandle&) { h->gameObject()->destroy(); }},
    };
    for (auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        // A fresh object for each round is needed, because deactivation and destruction leave the
        // old one unusable for the next ending.
        auto* h = GameObject::create(name)->addComponent<Host>();
        std::vector<std::string> log;
        int destroyed = 0;
        auto top = h->startTask(nests(2, &log, &destroyed));
        EXPECT_EQ(h->runningTaskCount(), 3u);
        eng.runFor(0.5);
        end(h, top);
        EXPECT_EQ(destroyed, 3);  // the awaited tasks' locals go at once too
        eng.runFor(5);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(eng.tasks().liveCount(), 0u);
    }

    // Ending normally: the chain unwinds innermost first.
    std::vector<std::string> log;
    int destroyed = 0;
    host->startTask(nests(1, &log, &destroyed));
    // The waits run one after another: level 0 ends at about 1 s, and only then does level 1 begin
    // its own second, ending at about 2 s.
    eng.runFor(2.1);
    EXPECT_EQ(log, (std::vector<std::string>{"level 0 done", "level 1 done"}));
    EXPECT_EQ(destroyed, 2);

    // A child that stops every task of its component ends its step, and the parent is not resumed.
    log.clear();
    host->startTask(awaitsSelfStopper(host, &log));
    eng.runFor(0.5);
    EXPECT_EQ(log, std::vector<std::string>{"child step finished"});
    EXPECT_EQ(eng.tasks().liveCount(), 0u);
}

}  // namespace
