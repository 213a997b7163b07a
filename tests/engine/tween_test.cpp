/*
 * Drives tweens on a hand-stepped engine clock and compares what they write, and when they call
 * back, with values worked out beforehand. The easing curves are checked as plain functions; the
 * fixture tests start tweens through the manager, advance the clock with runFor, runUntil or tick,
 * then read the object, the component or the recorded callback times. Time passes only inside
 * those calls, so a test can change, kill or destroy things at a known moment between ticks. Later
 * tests build sequences out of such tweens and let coroutine tasks wait for one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/TweenWait.h"

using namespace engine;

namespace {

// 1/60 has no exact binary form, so sums of it drift a little and the time checks add 1e-9. Tests
// that must hit a sample time exactly step by 1/64 instead, which adds up without rounding.
constexpr double kStep = 1.0 / 60;

// A target for value and text tweens. `text` holds just the latest string, while `writes` keeps
// them in order, so a test can also see how often the setter ran.
struct Gauge : Component {
    float level = 0;
    std::string text;
    std::vector<std::string> writes;
};

class TweenTest : public ::testing::Test {
protected:
    Engine eng;
    TweenManager* tm = nullptr;
    GameObject* obj = nullptr;
    void SetUp() override {
        eng.scenes().createScene("Test");
        // The shared pointer that create returns is dropped at once, so `obj` stays valid only
        // while the scene holds the object. That is why the scene is created first.
        obj = GameObject::create("obj").get();
        tm = &TweenManager::of(eng);
    }
    // Runs until `pred` holds and returns the clock time then (or -1).
    double timeWhen(const std::function<bool()>& pred, double limit) {
        // The result is the engine's clock, not the time spent waiting here: a test that has
        // already run 0.25 s still gets about 0.5 for a tween that started at 0 and lasts 0.5 s.
        return eng.runUntil(pred, limit, kStep) ? eng.time() : -1;
    }
};

// ---- easing -------------------------------------------------------------------------------

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
    // Relies on the enumerators running from 0 without gaps to InOutBounce; a curve added after
    // that one would go unchecked until this bound is moved.
    for (int i = 0; i <= int(Ease::InOutBounce); ++i) {
        auto e = static_cast<Ease>(i);
        EXPECT_EQ(easeValue(e, 0.f), 0.f) << i;
        EXPECT_EQ(easeValue(e, 1.f), 1.f) << i;
        EXPECT_EQ(easeValue(e, -0.5f), 0.f) << i;
        EXPECT_EQ(easeValue(e, 1.5f), 1.f) << i;
        // Close to the ends the curve is close to its end values (no jump at the clamp).
        EXPECT_NEAR(easeValue(e, 1e-5f), 0.f, 0.01f) << i;
        EXPECT_NEAR(easeValue(e, 1 - 1e-5f), 1.f, 0.01f) << i;
    }
}

TEST(EaseTest, ShapesOfTheCurvesTheAppUses) {
    struct Case {
        Ease e;
        float t, want;
    } cases[] = {
        {Ease::Linear, 0.25f, 0.25f},       {Ease::OutQuad, 0.5f, 0.75f},   {Ease::InQuad, 0.5f, 0.25f},
        {Ease::InCubic, 0.5f, 0.125f},      {Ease::OutCubic, 0.5f, 0.875f}, {Ease::InOutQuad, 0.5f, 0.5f},
        {Ease::OutSine, 0.5f, 0.70710678f},
    };
    // The wanted values follow from the formulas: OutQuad at 0.5 is 1 - 0.5² = 0.75, OutCubic is 1
    // - 0.5³ = 0.875, and OutSine is the sine of 45°, 0.7071.
    for (auto& c : cases) EXPECT_NEAR(easeValue(c.e, c.t), c.want, 1e-5f) << int(c.e);
    // Back curves overshoot: OutBack goes past 1 near the end, InBack below 0 near the start.
    float maxOut = 0, minIn = 0;
    // Samples at 0.01 to 0.99 may fall just beside the real extreme, so the overshoot of a tenth
    // is checked within 0.01.
    for (int i = 1; i < 100; ++i) {
        maxOut = std::max(maxOut, easeValue(Ease::OutBack, float(i) / 100.f));
        minIn = std::min(minIn, easeValue(Ease::InBack, float(i) / 100.f));
    }
    EXPECT_NEAR(maxOut, 1.1f, 0.01f);
    EXPECT_NEAR(minIn, -0.1f, 0.01f);
    Ease e;
    ASSERT_TRUE(easeFromName("OutBack", e));
    EXPECT_EQ(e, Ease::OutBack);
    EXPECT_FALSE(easeFromName("Sideways", e));
}

// ---- single tweens ------------------------------------------------------------------------

TEST_F(TweenTest, MoveReachesItsTargetExactlyAndCompletesOnce) {
    obj->transform.localPosition = {1, 2, 3};
    int done = 0;
    tm->moveLocal(*obj, {4, -2, 3.5f}, 0.5).setEase(Ease::OutBack).onComplete([&] { ++done; });
    eng.runFor(0.25, kStep);
    EXPECT_EQ(done, 0);
    EXPECT_GT(obj->transform.localPosition.x, 1);
    double at = timeWhen([&] { return done > 0; }, 1);
    // Completion is noticed on a tick, so it can come up to one step after 0.5 s but not before
    // it.
    EXPECT_GE(at, 0.5 - 1e-9);
    EXPECT_LE(at, 0.5 + kStep + 1e-9);
    // Compared without tolerance: the last write has to be the target itself, not an interpolation
    // that lands near it, even with an overshooting curve.
    EXPECT_EQ(obj->transform.localPosition, (Vec3{4, -2, 3.5f}));
    // Runs well past the end to show that the callback does not repeat and that the finished tween
    // no longer counts as active.
    eng.runFor(0.5, kStep);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(tm->activeCount(), 0u);
}

TEST_F(TweenTest, DelayedTweenStartsFromWhereTheObjectIsWhenItStarts) {
    auto t = tm->moveLocalX(*obj, 10, 1).setDelay(0.5).setEase(Ease::Linear);
    eng.runFor(0.3, kStep);
    EXPECT_EQ(obj->transform.localPosition.x, 0);
    obj->transform.localPosition.x = 6;  // moved during the delay
    eng.runFor(0.7, kStep);              // 0.5 s into the tween
    // Halfway from 6 to 10 is 8. Had the start been read when the tween was created, it would be
    // halfway from 0 to 10, which is 5. The elapsed time leaves out the delay: the clock stands at
    // 1.0, the tween at 0.5.
    EXPECT_NEAR(obj->transform.localPosition.x, 8, 0.1);
    EXPECT_NEAR(t.elapsed(), 0.5, 1e-6);
}

TEST_F(TweenTest, YoyoAndRestartLoops) {
    struct Case {
        LoopType type;
        int loops;
        double at;
        float want;
    } cases[] = {
        {LoopType::Yoyo, 2, 0.25, 0.25f},    {LoopType::Yoyo, 2, 1.25, 0.75f},  // second loop runs back
        {LoopType::Yoyo, 2, 3.0, 0.f},       {LoopType::Yoyo, 3, 3.0, 1.f},     // ends where the last loop ends
        {LoopType::Restart, 3, 1.25, 0.25f}, {LoopType::Restart, 3, 5.0, 1.f},
        {LoopType::Yoyo, -1, 4.5, 0.5f},     {LoopType::Yoyo, -1, 5.25, 0.75f},  // forever
    };
    // A fresh engine for each case starts the clock at 0, so `at` is also the time since the tween
    // began.
    for (auto& c : cases) {
        Engine e;
        e.scenes().createScene("Loops");
        auto* o = GameObject::create("o").get();
        int steps = 0, done = 0;
        TweenManager::of(e)
            .moveLocalX(*o, 1, 1)
            .setEase(Ease::Linear)
            .setLoops(c.loops, c.type)
            .onStepComplete([&] { ++steps; })
            .onComplete([&] { ++done; });
        // Steps of 1/64 s land exactly on the sample times.
        e.runFor(c.at, 1.0 / 64);
        EXPECT_NEAR(o->transform.localPosition.x, c.want, 1e-4) << int(c.type) << " " << c.loops << " @" << c.at;
        // A loop lasts 1 s, so int(at) is the number of finished loops. An endless yoyo at 5.25
        // has finished five and is a quarter into the sixth, which runs back: 1 - 0.25 = 0.75. A
        // finite tween past its end stops counting at `loops`.
        if (c.loops > 0 && c.at >= c.loops) {
            EXPECT_EQ(done, 1);
            EXPECT_EQ(steps, c.loops);
        } else {
            EXPECT_EQ(done, 0);
            EXPECT_EQ(steps, int(c.at));
        }
    }
}

TEST_F(TweenTest, RotateTakesTheShortWayAndEndsOnTheAskedAngle) {
    obj->transform.localEulerAngles = {0, 350, 0};
    tm->rotate(*obj, {0, 10, 90}, 1).setEase(Ease::Linear);
    eng.runFor(0.5, 1.0 / 64);
    // From 350 to 10 the short way is +20, so half of it gives 360, unwrapped; the long way would
    // pass 180 here. At the end the angle must read 10 as asked, not the equal 370.
    EXPECT_NEAR(obj->transform.localEulerAngles.y, 360, 1e-3);  // through 0, not back through 180
    EXPECT_NEAR(obj->transform.localEulerAngles.z, 45, 1e-3);
    eng.runFor(0.6, 1.0 / 64);
    EXPECT_EQ(obj->transform.localEulerAngles, (Vec3{0, 10, 90}));
}

TEST_F(TweenTest, JumpRisesByItsPowerAndLandsOnTarget) {
    obj->transform.localPosition = {0, 0, 0};
    tm->jump(*obj, {2, -0.4f, 0.5f}, 1.6f, 1, 4).setEase(Ease::Linear);
    float peak = -10;
    // Four seconds are 256 ticks of 1/64 s; two more make sure that the landing has been written
    // before the final check.
    for (int i = 0; i < 4 * 64 + 2; ++i) {
        eng.tick(1.0 / 64);
        peak = std::max(peak, obj->transform.localPosition.y);
        if (std::abs(eng.time() - 2.0) < 1e-9) {
            EXPECT_NEAR(obj->transform.localPosition.x, 1, 1e-4);
        }
    }
    // The line from y = 0 to -0.4 stands at -0.2 half way, so the peak is near 1.4. Because that
    // line falls, the highest point comes slightly before the middle and a little higher, which
    // the tolerance takes in.
    EXPECT_NEAR(peak, 1.6f - 0.2f, 0.01);  // the arc peaks power units above the mid-point line
    EXPECT_EQ(obj->worldPosition(), (Vec3{2, -0.4f, 0.5f}));
}

TEST_F(TweenTest, WorldMoveUnderAParentEndsAtTheWorldPoint) {
    auto parent = GameObject::create("parent");
    // Offset, turn and scale all differ from the identity, so writing the world point straight
    // into the local position would miss. For y alone, the child needs local 1 under the scale of
    // 2 to stand at world 2.
    parent->transform.localPosition = {10, 0, 0};
    parent->transform.localEulerAngles = {0, 90, 0};
    parent->transform.localScale = {2, 2, 2};
    auto child = GameObject::create("child", parent.get());
    tm->move(*child, {1, 2, 3}, 0.2);
    eng.runFor(0.3, kStep);
    Vec3 w = child->worldPosition();
    EXPECT_NEAR(w.x, 1, 1e-4);
    EXPECT_NEAR(w.y, 2, 1e-4);
    EXPECT_NEAR(w.z, 3, 1e-4);
}

// ---- value and text tweens ----------------------------------------------------------------

TEST_F(TweenTest, ValueTweensOnAComponentThroughFastAndGeneralSetters) {
    auto* g = obj->addComponent<Gauge>();
    // Captureless lambda: stored as a plain function pointer.
    tm->value(g, 0.f, 1.f, 0.5, [](Gauge& gg, float v) { gg.level = v; }).setEase(Ease::Linear);
    eng.runFor(0.25, 1.0 / 64);
    EXPECT_NEAR(g->level, 0.5f, 1e-4);
    eng.runFor(0.3, 1.0 / 64);
    EXPECT_EQ(g->level, 1.f);

    // Capturing setter and a getter: from is read when the tween starts.
    Color seen;
    // Set before the tween starts, so the getter reads red as 0.2. Half way to 1 that gives 0.6,
    // while alpha goes from 1 to 0 and stands at 0.5.
    g->level = 0.2f;
    tm->valueTo(
          g,
          [](const Gauge& gg) {
              return Color{gg.level, 0, 0, 1};
          },
          [&seen](Gauge&, Color c) { seen = c; }, Color{1, 1, 1, 0}, 1)
        .setEase(Ease::Linear);
    eng.runFor(0.5, 1.0 / 64);
    EXPECT_NEAR(seen.r, 0.6f, 1e-4);
    EXPECT_NEAR(seen.a, 0.5f, 1e-4);

    std::vector<float> counts;
    tm->countUp(10, 20, 1, [&](float v) { counts.push_back(v); }).setEase(Ease::Linear);
    eng.runFor(1.1, 1.0 / 64);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), 20.f);
    // A count-up must not step back on its way, and its last write must be exactly the end value.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
}

TEST_F(TweenTest, TypewriterWritesWholeCharactersAndCounterWritesNumbers) {
    auto* g = obj->addComponent<Gauge>();
    auto rec = [](Gauge& gg, const std::string& s) {
        gg.text = s;
        gg.writes.push_back(s);
    };
    tm->typewriter(g, "你好ab", 1, rec).setEase(Ease::Linear);
    eng.runFor(1.1, 1.0 / 64);
    // About 64 ticks pass but only five strings are written, one for each character count from 0
    // to 4. The Chinese characters take three bytes each in UTF-8, so cutting by bytes would
    // produce broken text in between.
    EXPECT_EQ(g->writes, (std::vector<std::string>{"", "你", "你好", "你好a", "你好ab"}));

    g->writes.clear();
    tm->countUpText(g, 0, 100, 2, rec).setEase(Ease::Linear);
    eng.runFor(1.0, 1.0 / 64);
    // Half of 2 s is half of 100; the tolerance of 1 leaves room for how the fraction becomes a
    // whole number.
    EXPECT_NEAR(std::stoi(g->text), 50, 1);
    eng.runFor(1.1, 1.0 / 64);
    EXPECT_EQ(g->text, "100");
    // The first tick is 1/128 of the way, about 0.78, so the first number shown may be 0 or 1.
    EXPECT_LE(std::stoi(g->writes.front()), 1);
    // Written only when the number changes.
    for (size_t i = 1; i < g->writes.size(); ++i) EXPECT_NE(g->writes[i], g->writes[i - 1]);
}

// ---- lifetime, killing --------------------------------------------------------------------

TEST_F(TweenTest, KillByTargetStopsOnlyThatTargetsTweens) {
    auto other = GameObject::create("other");
    auto* g = obj->addComponent<Gauge>();
    int completed = 0;
    tm->moveLocalX(*obj, 5, 1).onComplete([&] { ++completed; });
    tm->scale(*obj, 3, 1);
    tm->value(g, 0.f, 1.f, 1, [](Gauge& gg, float v) { gg.level = v; });
    auto keep = tm->moveLocalX(*other, 5, 1);
    // Counts the move and the scale. The value tween belongs to the component and `keep` to
    // another object, so killing by `obj` must leave both running.
    EXPECT_EQ(tm->tweensOf(obj), 2);

    eng.runFor(0.2, kStep);
    EXPECT_EQ(tm->killTweensOf(obj), 2);
    // Saved right after the kill and compared exactly a second later, so a single further write to
    // the position would show up.
    float x = obj->transform.localPosition.x;
    eng.runFor(1, kStep);
    EXPECT_EQ(obj->transform.localPosition.x, x);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(g->level, 1.f);  // the component's tween is its own target
    EXPECT_EQ(other->transform.localPosition.x, 5);
    EXPECT_FALSE(keep.isActive());

    // Completing: jump to the end and call back.
    tm->moveLocalY(*obj, 7, 10).onComplete([&] { ++completed; });
    eng.runFor(0.1, kStep);
    EXPECT_EQ(tm->killTweensOf(obj, true), 1);
    // Only 0.1 s of 10 has passed, so the position can be 7 only because the kill itself wrote the
    // end value. `completed` goes from 0 to 1 because the earlier plain kill did not call back.
    EXPECT_EQ(obj->transform.localPosition.y, 7);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(tm->tweensOf(obj), 0);
}

TEST_F(TweenTest, TweenOnADestroyedTargetStopsWithoutCompleting) {
    auto doomed = GameObject::create("doomed");
    auto* g = doomed->addComponent<Gauge>();
    int completed = 0;
    tm->moveLocal(*doomed, {1, 1, 1}, 1).onComplete([&] { ++completed; });
    tm->value(g, 0.f, 1.f, 1, [](Gauge& gg, float v) { gg.level = v; }).onComplete([&] { ++completed; });
    auto seq = tm->sequence();
    // The interval and the callback have no target of their own, so it is the weak pointer given
    // to setTarget that ties the sequence to the component. The callback is due at 0.5 s, after
    // the object has gone at 0.2 s.
    seq.setTarget(std::weak_ptr<Component>(g->weak())).appendInterval(0.5).appendCallback([&] { ++completed; });
    eng.runFor(0.2, kStep);
    // `raw` lets destroy() be called before the last local owner is released; it must not be used
    // once the clock runs again.
    GameObject* raw = doomed.get();
    raw->destroy();
    doomed.reset();  // the scene drops it at the end of the tick; nothing else holds it
    eng.runFor(2, kStep);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(tm->activeCount(), 0u);
    EXPECT_FALSE(seq.isActive());
}

TEST_F(TweenTest, CreatingAndKillingTweensFromCallbacksIsSafe) {
    std::vector<Tween> made;
    int chained = 0;
    // Each completion starts the next move until the count reaches 5. The first move goes to 0,
    // the following ones to 1, 2, 3 and 4, so the fifth completion ends the chain with x at 4.
    std::function<void()> chain = [&] {
        if (++chained < 5) made.push_back(tm->moveLocalX(*obj, float(chained), 0.1).onComplete(chain));
    };
    tm->moveLocalX(*obj, 0, 0.1).onComplete(chain);
    // A setter that kills its own tween and creates many others (the record array grows).
    Tween self;
    // The setter reads `self` by reference, so the handle has to be assigned before the value
    // first passes 0.3. That holds because the value climbs only as later ticks run.
    self = tm->countUp(0, 1, 1, [&](float v) {
        if (v > 0.3f) {
            self.kill();
            // Two hundred new tweens inside a running setter make the manager's storage grow while
            // it is being walked. They last 0.05 s, so they too are over when activeCount is
            // checked.
            for (int i = 0; i < 200; ++i) tm->countUp(0, 1, 0.05, nullptr);
        }
    });
    eng.runFor(1.5, kStep);
    EXPECT_EQ(chained, 5);
    EXPECT_EQ(obj->transform.localPosition.x, 4);
    EXPECT_FALSE(self.isActive());
    EXPECT_EQ(tm->activeCount(), 0u);
}

TEST_F(TweenTest, PauseHoldsTheTweenAndPlayResumesIt) {
    auto t = tm->moveLocalX(*obj, 1, 1).setEase(Ease::Linear);
    eng.runFor(0.25, 1.0 / 64);
    t.pause();
    eng.runFor(1, 1.0 / 64);
    EXPECT_NEAR(obj->transform.localPosition.x, 0.25, 1e-4);
    EXPECT_FALSE(t.isPlaying());
    t.play();
    // The paused second must not count: 0.25 s before it and 0.5 s after it give 0.75. Otherwise
    // the move would already have reached 1.
    eng.runFor(0.5, 1.0 / 64);
    EXPECT_NEAR(obj->transform.localPosition.x, 0.75, 1e-4);
}

TEST(TweenLifetimeTest, HandlesOutliveTheirEngineSafely) {
    Tween t;
    Sequence s;
    {
        Engine e;
        e.scenes().createScene("Gone");
        auto* o = GameObject::create("o").get();
        t = TweenManager::of(e).moveLocalX(*o, 1, 5);
        s = TweenManager::of(e).sequence();
        e.runFor(0.1);
        EXPECT_TRUE(t.isActive());
    }
    EXPECT_FALSE(t.isActive());
    // No expectation follows these calls; the test is that they return normally on handles whose
    // manager is gone, including a kill that asks for completion.
    t.setEase(Ease::InBack).setLoops(3);
    t.kill(true);
    s.appendInterval(1).appendCallback([] {});
    // A new engine gets a fresh manager.
    Engine e2;
    EXPECT_EQ(TweenManager::of(e2).activeCount(), 0u);
}

// ---- sequences ----------------------------------------------------------------------------

TEST_F(TweenTest, SequenceFiresCallbacksAtTheirTimes) {
    std::vector<std::pair<std::string, double>> fired;
    // The returned callback runs long after mark has returned, so it copies the name and refers
    // only to `fired` and the fixture, which both outlast the run.
    auto mark = [&](std::string n) { return [&fired, this, n] { fired.emplace_back(n, eng.time()); }; };
    auto prop = GameObject::create("prop");
    auto seq = tm->sequence();
    seq.appendInterval(0.43)
        .append(tm->moveLocalX(*prop, 2, 0.5).setEase(Ease::Linear).onComplete(mark("moved")))  // 0.43 .. 0.93
        .appendCallback(mark("a"))                                                              // 0.93
        .insert(0.2, tm->scale(*prop, 2, 0.5).setDelay(0.2))                                    // 0.4 .. 0.9
        .appendInterval(2)
        .appendCallback(mark("b"))           // 2.93
        .insertCallback(0.5, mark("early"))  // inserted out of order
        .appendInterval(3)                   // ends at 5.93
        .onComplete(mark("done"));
    // The appended parts add up: 0.43 + 0.5 + 2 + 3 = 5.93. The inserted scale ends at 0.9, before
    // the appended move does, so it adds nothing to the length.
    EXPECT_NEAR(seq.duration(), 5.93, 1e-9);

    eng.runFor(0.35, kStep);
    EXPECT_EQ(prop->transform.localPosition.x, 0);  // the move waits for 0.43
    EXPECT_EQ(prop->transform.localScale.x, 1);     // the scale waits for 0.4
    eng.runFor(0.35, kStep);
    // At about 0.7 s the move is 0.27 s into its 0.5 s, so x is near 1.08; the wide bounds only
    // tell a running move from one that waits or is finished.
    EXPECT_GT(prop->transform.localPosition.x, 0.4);
    EXPECT_LT(prop->transform.localPosition.x, 1.4);
    EXPECT_GT(prop->transform.localScale.x, 1);
    eng.runFor(6, kStep);

    // "moved" and "a" fall on the same time, and their order matters: a child's completion comes
    // before the sequence callback placed at its end.
    std::vector<std::pair<std::string, double>> want = {
        {"early", 0.5}, {"moved", 0.93}, {"a", 0.93}, {"b", 2.93}, {"done", 5.93}};
    ASSERT_EQ(fired.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(fired[i].first, want[i].first);
        EXPECT_GE(fired[i].second, want[i].second - 1e-9) << want[i].first;          // never early
        EXPECT_LE(fired[i].second, want[i].second + kStep + 1e-9) << want[i].first;  // at most one tick late
    }
    EXPECT_EQ(prop->transform.localPosition.x, 2);
    EXPECT_EQ(prop->transform.localScale, (Vec3{2, 2, 2}));
    EXPECT_FALSE(seq.isActive());
}

TEST_F(TweenTest, SequenceCallbacksFireEvenWhenOneTickSpansSeveralOfThem) {
    std::vector<int> order;
    auto seq = tm->sequence();
    for (int i = 0; i < 5; ++i) seq.appendInterval(0.1).appendCallback([&order, i] { order.push_back(i); });
    // The callbacks are due at 0.1 to 0.5 s, so this single tick passes all five and the end of
    // the sequence as well. They must still run one by one in time order.
    eng.tick(1.0);  // one long frame
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(TweenTest, LoopingSequencesReplayTheirCallbacksAndChildren) {
    // Restart: each loop starts from the children's start values and fires every callback.
    std::vector<double> hits;
    auto seq = tm->sequence();
    seq.append(tm->moveLocalX(*obj, 1, 1).setEase(Ease::Linear))
        .insertCallback(0, [&] { hits.push_back(eng.time()); })
        .insertCallback(0.5, [&] { hits.push_back(eng.time()); })
        .setLoops(3, LoopType::Restart);
    eng.runFor(1.25, 1.0 / 64);
    EXPECT_NEAR(obj->transform.localPosition.x, 0.25, 1e-4);
    eng.runFor(2.0, 1.0 / 64);
    // Two callbacks in each of three loops give six hits. Each may come up to one tick late,
    // because it fires on the first tick that reaches its time.
    std::vector<double> want = {0, 0.5, 1, 1.5, 2, 2.5};
    ASSERT_EQ(hits.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(hits[i], want[i], 1.0 / 64 + 1e-9);
    EXPECT_EQ(obj->transform.localPosition.x, 1);

    // Yoyo: the second pass runs the child backwards.
    auto o2 = GameObject::create("o2");
    int ends = 0;
    auto yo = tm->sequence();
    yo.append(tm->moveLocalX(*o2, 1, 1).setEase(Ease::Linear)).setLoops(2, LoopType::Yoyo).onComplete([&] { ++ends; });
    // A quarter into the backward pass, x is 1 - 0.25 = 0.75. The next second goes past the end at
    // 2 s, where x is back at 0 and the completion has fired once for both loops.
    eng.runFor(1.25, 1.0 / 64);
    EXPECT_NEAR(o2->transform.localPosition.x, 0.75, 1e-4);
    eng.runFor(1, 1.0 / 64);
    EXPECT_EQ(o2->transform.localPosition.x, 0);
    EXPECT_EQ(ends, 1);
}

TEST_F(TweenTest, NestedSequenceAndKillingASequenceEndsItsChildren) {
    std::vector<double> hits;
    auto inner = tm->sequence();
    inner.appendInterval(0.5).appendCallback([&] { hits.push_back(eng.time()); });
    auto child = tm->moveLocalX(*obj, 10, 4);
    auto outer = tm->sequence();
    outer.appendInterval(1).append(inner).join(child);
    // The joined move starts together with `inner`, at 1 s, and lasts 4, so the end is 5. Placed
    // after `inner` it would end at 5.5. The inner callback is due at 1 + 0.5 = 1.5 s.
    EXPECT_NEAR(outer.duration(), 5, 1e-9);
    EXPECT_EQ(tm->tweensOf(obj), 0);  // nested tweens belong to their sequence
    eng.runFor(2, kStep);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0], 1.5, kStep + 1e-9);
    outer.kill();
    EXPECT_FALSE(child.isActive());
    EXPECT_FALSE(inner.isActive());
    float x = obj->transform.localPosition.x;
    eng.runFor(1, kStep);
    EXPECT_EQ(obj->transform.localPosition.x, x);
    // A tween already in a sequence cannot join another; a sequence cannot contain itself.
    auto s1 = tm->sequence();
    auto t = tm->moveLocalY(*obj, 1, 1);
    s1.append(t);
    auto s2 = tm->sequence();
    s2.append(t);
    s1.append(s1);
    // Both refused additions leave the lengths as they were: `s2` stays empty, and `s1` keeps the
    // 1 s of its single tween instead of doubling.
    EXPECT_EQ(s2.duration(), 0);
    EXPECT_EQ(s1.duration(), 1);
}

TEST_F(TweenTest, CompletingASequenceSetsEveryChildToItsEnd) {
    int calls = 0, done = 0;
    auto seq = tm->sequence();
    seq.append(tm->moveLocalX(*obj, 3, 1))
        .appendCallback([&] { ++calls; })
        .append(tm->scale(*obj, 0.5f, 1))
        .onComplete([&] { ++done; });
    // Stops inside the first child, so the scale has not begun when complete() is called and still
    // has to end at 0.5.
    eng.runFor(0.3, kStep);
    seq.complete();
    EXPECT_EQ(obj->transform.localPosition.x, 3);
    EXPECT_EQ(obj->transform.localScale.x, 0.5f);
    EXPECT_EQ(calls, 0);  // intermediate callbacks are skipped
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, ManyTweensKeepRunningAndCompactAfterKills) {
    std::vector<std::shared_ptr<GameObject>> objs;
    std::vector<Tween> ts;
    for (int i = 0; i < 300; ++i) {
        objs.push_back(GameObject::create("o" + std::to_string(i)));
        ts.push_back(tm->moveLocalX(*objs.back(), float(i), 1).setLoops(-1, LoopType::Yoyo).setEase(Ease::Linear));
    }
    eng.runFor(0.5, 1.0 / 64);
    // Half a second in, each object stands at half its own index. The even ones are killed there
    // and must stay, while the odd ones go on to 0.75 of their index.
    for (int i = 0; i < 300; i += 2) ts[size_t(i)].kill();
    EXPECT_EQ(tm->activeCount(), 150u);
    eng.runFor(0.25, 1.0 / 64);
    for (int i = 1; i < 300; i += 2) EXPECT_NEAR(objs[size_t(i)]->transform.localPosition.x, 0.75f * float(i), 1e-3);
    for (int i = 0; i < 300; i += 2) EXPECT_NEAR(objs[size_t(i)]->transform.localPosition.x, 0.5f * float(i), 1e-3);
    // Slots of killed tweens are reused without confusing old handles with new tweens.
    auto fresh = tm->moveLocalY(*objs[0], 1, 1);
    EXPECT_FALSE(ts[0].isActive());
    EXPECT_TRUE(fresh.isActive());
    // Killing through the old handle must not reach the tween made after it, even if that one now
    // occupies the same slot.
    ts[0].kill();
    EXPECT_TRUE(fresh.isActive());
}

// ---- awaiting from a frame task ----------------------------------------------------------

struct Owner : Component {};

// `at` stays at -1 until the task resumes, which is how a case tells whether it ever did.
struct Resumed {
    double at = -1;
    bool completed = false;
};

// Lives as a local in the coroutine's frame, so it counts both a task that runs to its end and one
// destroyed while suspended.
struct Unwound {
    int* count;
    ~Unwound() { ++*count; }
};

// The handle is copied into the coroutine's frame, but `out` and `unwound` point at the caller's
// variables, which must outlive the task.
FrameTask awaitTween(Tween t, Resumed* out, int* unwound) {
    Unwound u{unwound};
    const bool completed = co_await tweenDone(t);
    *out = {Engine::current().time(), completed};
}

TEST_F(TweenTest, AFrameTaskAwaitsATweenUntilItCompletesOrEnds) {
    enum class End { Runs, Kill, Complete, TargetGone, OwnerGone };
    struct Case {
        const char* name;
        End end;
        bool resumes, completed;
        double afterEnd;  // resume time minus the time it ended: 0 inside the same tick
    } cases[] = {
        {"runs out", End::Runs, true, true, 0},
        {"killed", End::Kill, true, false, kStep},
        {"completed by hand", End::Complete, true, true, 0},
        // Destruction lands at the end of the tick; the next walk ends the tween, the tick after resumes.
        {"target destroyed", End::TargetGone, true, false, 3 * kStep},
        {"owner destroyed", End::OwnerGone, false, false, 0},
    };
    // The cases share the fixture's engine and its clock runs on from one to the next, so they
    // compare time differences instead of absolute times.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = GameObject::create("target");
        auto* owner = GameObject::create("owner")->addComponent<Owner>();
        double lastWrite = -1;
        Tween t = tm->moveLocalX(*target, 1, 0.5).onUpdate([&] { lastWrite = eng.time(); });
        Resumed r;
        int unwound = 0;
        owner->startTask(awaitTween(t, &r, &unwound));
        eng.runFor(0.25, kStep);
        // The tween lasts 0.5 s and only 0.25 have passed, so a task that has already resumed did
        // not wait.
        ASSERT_LT(r.at, 0);
        double endedAt = eng.time();
        switch (c.end) {
        case End::Runs: break;
        case End::Kill: t.kill(); break;
        case End::Complete: t.complete(); break;
        case End::TargetGone: target->destroy(); break;
        case End::OwnerGone: owner->gameObject()->destroy(); break;
        }
        if (c.end == End::Complete) EXPECT_EQ(r.at, endedAt);  // resumed inside complete()
        eng.runFor(1.0, kStep);
        // When the tween runs out by itself, the end falls inside runFor, so the time of its last
        // update stands in for it. For the other cases `endedAt` is the moment of the call; after
        // destroy(), one tick drops the object, the second ends the tween and the third resumes
        // the task.
        if (c.end == End::Runs) endedAt = lastWrite;
        // Holds for the destroyed owner too: its task does not resume, but its frame must still be
        // released exactly once.
        EXPECT_EQ(unwound, 1);
        EXPECT_EQ(r.at >= 0, c.resumes);
        if (!c.resumes) continue;
        EXPECT_EQ(r.completed, c.completed);
        EXPECT_NEAR(r.at - endedAt, c.afterEnd, 1e-9);
        // A completed tween leaves x at exactly 1, a killed one somewhere short of it. A destroyed
        // target is left out.
        if (target && !target->isDestroyed()) EXPECT_EQ(target->transform.localPosition.x == 1.f, c.completed);
    }
}

}  // namespace
