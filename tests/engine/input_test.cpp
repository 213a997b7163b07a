// Pointer events and the gesture recognizers on the virtual clock, with the settings the app
// applies: what a sequence of touches is recognised as, and when it is reported.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/input/InputSystem.h"
#include "engine/input/LongPressGestureRecognizer.h"
#include "engine/input/SimulatedFinger.h"
#include "engine/input/SwipeGestureRecognizer.h"
#include "engine/input/TapGestureRecognizer.h"
#include "engine/json/Json.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventTrigger.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

constexpr double kTick = 1.0 / 60;
constexpr float kUnit = 400;  // pixels per unit at the default screen density
const Vec2 kHere{540, 960};

struct Report {
    std::string what;  // "tap", "triple", "long begin", "long end", "swipe Left", ...
    double time;
    Vec2 focus;
    std::optional<Vec2> pointer;  // what the input system says of the pointer meanwhile
};

class GestureTest : public ::testing::Test {
protected:
    // Declared before eng and so destroyed after it, which keeps the configuration directory in
    // place for the engine's whole life.
    TempDir dir;
    std::unique_ptr<Engine> eng;
    std::shared_ptr<TapGestureRecognizer> tap = std::make_shared<TapGestureRecognizer>();
    std::shared_ptr<TapGestureRecognizer> triple = std::make_shared<TapGestureRecognizer>();
    std::shared_ptr<LongPressGestureRecognizer> longPress = std::make_shared<LongPressGestureRecognizer>();
    std::shared_ptr<SwipeGestureRecognizer> swipe = std::make_shared<SwipeGestureRecognizer>();
    std::vector<Report> reports;

    void SetUp() override {
        Engine::Options o;
        o.configDir = dir.path();
        eng = std::make_unique<Engine>(o);
        eng->scenes().createScene("Test");
        triple->numberOfTapsRequired = 3;
        // A single tap is held back until the triple tap can no longer happen. This one line
        // causes the delayed tap times that the tests below expect.
        tap->requireFailureOf(triple);
        tap->stateUpdated = [this](GestureRecognizer& g) { note("tap", g); };
        triple->stateUpdated = [this](GestureRecognizer& g) { note("triple", g); };
        // One long press reports several states; whatever is neither Began nor Ended is labelled
        // "long move".
        longPress->stateUpdated = [this](GestureRecognizer& g) {
            note(g.state() == GestureState::Began   ? "long begin"
                 : g.state() == GestureState::Ended ? "long end"
                                                    : "long move",
                 g);
        };
        // The direction is read from the swipe member because the callback receives the base type.
        swipe->stateUpdated = [this](GestureRecognizer& g) {
            note(std::string("swipe ") + swipeDirectionName(swipe->endDirection()), g);
        };
        // The recognizers have different types, so the vector of base pointers has to be spelled
        // out. The fixture shares ownership with the input system and can still change or remove
        // them after adding.
        for (std::shared_ptr<GestureRecognizer> r :
             std::vector<std::shared_ptr<GestureRecognizer>>{tap, longPress, triple, swipe})
            eng->input().add(r);
    }
    void note(const std::string& what, GestureRecognizer& g) {
        // Time, focus and pointer are copied during the callback, because the pointer position at
        // that moment can differ from the one after the run.
        reports.push_back({what, eng->time(), g.focus(), eng->input().pointerPosition()});
    }

    // The touches are queued in the input system with their times, so the finger itself may be a
    // temporary.
    SimulatedFinger finger() { return SimulatedFinger(eng->input()); }
    int count(const std::string& what) const {
        int n = 0;
        for (auto& r : reports) n += r.what == what;
        return n;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (auto& r : reports) v.push_back(r.what);
        return v;
    }
};

// Covers the limits of a tap series: touches shorter than 0.4 s, pauses shorter than 0.4 s and a
// distance limit between 0.29 and 0.31 units.
TEST_F(GestureTest, QuickTapsAreOneTripleTapOrSingleTapsReportedOnlyAfterTheTripleTapWindow) {
    struct Touch {
        double down, hold;
        Vec2 at = kHere;
    };
    struct Case {
        const char* name;
        std::vector<Touch> touches;
        int triples;
        std::vector<double> tapTimes;  // when each single tap is reported, from the first touch
    };
    // At 400 pixels per unit these are 116 and 124 pixels to the side, just either side of the
    // distance limit.
    const Vec2 near{kHere.x + 0.29f * kUnit, kHere.y};
    const Vec2 far{kHere.x + 0.31f * kUnit, kHere.y};
    // A held tap is due 0.4 s after the last release: for two taps that is 0.15 + 0.05 + 0.4 =
    // 0.6, for both at once. A fourth tap starts a new series, due at 0.5 + 0.4 = 0.9. A touch
    // that lands too far away ends the wait early: with the second tap at far, the first is
    // reported at 0.15, the second at 0.3 when the finger is back at kHere, and the third at 0.35
    // + 0.4 = 0.75.
    const std::vector<Case> cases = {
        {"one tap", {{0, 0.05}}, 0, {0.45}},
        {"two quick taps", {{0, 0.05}, {0.15, 0.05}}, 0, {0.6, 0.6}},
        {"three quick taps", {{0, 0.05}, {0.15, 0.05}, {0.3, 0.05}}, 1, {}},
        {"four quick taps", {{0, 0.05}, {0.15, 0.05}, {0.3, 0.05}, {0.45, 0.05}}, 1, {0.9}},
        {"a touch just shorter than 0.4 s", {{0, 0.39}}, 0, {0.79}},
        {"a touch of 0.4 s", {{0, 0.4}}, 0, {}},
        {"a 0.4 s pause before the third tap", {{0, 0.05}, {0.15, 0.05}, {0.6, 0.05}}, 0, {0.6, 0.6, 1.05}},
        {"the second tap 0.29 units away", {{0, 0.05}, {0.15, 0.05, near}, {0.3, 0.05}}, 1, {}},
        {"the second tap 0.31 units away", {{0, 0.05}, {0.15, 0.05, far}, {0.3, 0.05}}, 0, {0.15, 0.3, 0.75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        const double start = eng->time() + 1;
        for (const auto& t : c.touches) finger().tap(t.at, start + t.down, t.hold);
        // Runs until 2 s after the first touch. The latest report is due at 1.05, so nothing of
        // one case is left waiting when the next begins.
        eng->runFor(start - eng->time() + 2);
        EXPECT_EQ(count("triple"), c.triples);
        std::vector<double> tapTimes;
        for (auto& r : reports)
            if (r.what == "tap") tapTimes.push_back(r.time - start);
        // Stops here on a mismatch, since the loop below indexes both lists.
        ASSERT_EQ(tapTimes.size(), c.tapTimes.size());
        // Within one tick of the moment a triple tap could no longer be made.
        for (size_t i = 0; i < tapTimes.size(); ++i) {
            // A report may come up to one tick late but not early; 1e-6 absorbs rounding in the
            // summed tick times.
            EXPECT_GE(tapTimes[i], c.tapTimes[i] - 1e-6) << i;
            EXPECT_LE(tapTimes[i], c.tapTimes[i] + kTick + 1e-6) << i;
        }
    }
}

TEST_F(GestureTest, TwoQuickTapsAreReportedTogetherWithTheirOwnPlaces) {
    // 80 pixels away: near enough to belong to the same series, yet distinct enough to tell the
    // two places apart.
    const Vec2 other{kHere.x + 0.2f * kUnit, kHere.y};
    const double up = finger().tap(kHere, 0.5);
    finger().tap(other, up + 0.1);
    // The touches end at 0.55 and 0.7, so the window closes at 1.1; this run stops at 1.05.
    eng->runFor(up + 0.5);  // the window after the second release has not run out
    EXPECT_EQ(count("tap"), 0);
    eng->runFor(0.3);
    ASSERT_EQ(names(), (std::vector<std::string>{"tap", "tap"}));
    // Both taps are reported after the finger has finished at the second place, so the first must
    // have stored its own focus.
    EXPECT_EQ(reports[0].focus, kHere);
    EXPECT_EQ(reports[1].focus, other);
    // While each is reported the pointer is at that tap, which is where a ray cast then looks.
    EXPECT_EQ(reports[0].pointer, kHere);
    EXPECT_EQ(reports[1].pointer, other);
    EXPECT_EQ(eng->input().pointerPosition(), other);
}

TEST_F(GestureTest, WithoutTheTripleTapASingleTapIsReportedAtTheRelease) {
    finger().taps(kHere, 2, 0.5);  // down 0.5, up 0.55; down 0.65, up 0.7
    eng->runFor(0.6);
    // At 0.6 the first tap, released at 0.55, is still held. Removing the recognizer it waits for
    // must release it, or it would hang on a failure that cannot come.
    eng->input().remove(triple);  // the first tap was waiting: it goes at once
    EXPECT_EQ(count("tap"), 1);
    EXPECT_NEAR(reports[0].time, 0.6, kTick);
    // Reaches 0.72, just past the second release at 0.7. With nothing left to wait for, that tap
    // does not take the extra 0.4 s.
    eng->runFor(0.12);
    EXPECT_EQ(count("tap"), 2);
    EXPECT_NEAR(reports[1].time, 0.7, kTick);
}

TEST_F(GestureTest, ALongPressBeginsWhenTheHoldTimeIsReachedWhileTheFingerIsStillDown) {
    struct Case {
        const char* name;
        double hold;
        float moveUnits;  // sideways, half-way through the hold
        bool began;
    };
    const std::vector<Case> cases = {
        {"held 0.7 s", 0.7, 0, true},
        {"held 0.59 s", 0.59, 0, false},
        {"moved 0.34 units", 0.7, 0.34f, true},
        {"moved 0.36 units", 0.7, 0.36f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        const double t = eng->time() + 0.5;
        eng->input().queue({PointerEvent::Phase::Down, 0, kHere, t});
        // The move comes at 0.3 s, before the hold time is reached, so going too far prevents the
        // press from beginning at all.
        eng->input().queue({PointerEvent::Phase::Move, 0, {kHere.x + c.moveUnits * kUnit, kHere.y}, t + 0.3});
        eng->input().queue({PointerEvent::Phase::Up, 0, {kHere.x + c.moveUnits * kUnit, kHere.y}, t + c.hold});
        eng->runFor(t - eng->time() + 1.5);
        EXPECT_EQ(count("long begin"), c.began ? 1 : 0);
        // Even the shortest hold here, 0.59 s, is too long for a tap, so a failed long press does
        // not turn into one.
        EXPECT_EQ(count("tap") + count("triple"), 0);
        // Checking for an empty list keeps a missing report an ordinary test failure instead of an
        // access past the end.
        if (c.began && !reports.empty()) {
            EXPECT_NEAR(reports[0].time, t + 0.6, kTick + 1e-6);
            EXPECT_LT(reports[0].time, t + c.hold) << "reported before the finger is lifted";
            EXPECT_EQ(reports.back().what, "long end");
        }
    }
}

TEST_F(GestureTest, ASwipeNeedsLengthSpeedAndAClearDirection) {
    struct Case {
        const char* name;
        float dxUnits, dyUnits;
        double seconds;
        std::string result;  // "" for no swipe
    };
    // Each limit is tested with the others met. Strokes of 0.9 and 1.0 units in 0.1 s are fast
    // enough, so length decides. Strokes of 1.4 and 1.6 units in one second are long enough, so
    // speed decides. In the last two rows the ratio of the longer to the shorter axis decides.
    // Positive y is up.
    const std::vector<Case> cases = {
        {"left", -1.5f, 0, 0.25, "swipe Left"},
        {"right", 1.5f, 0.2f, 0.25, "swipe Right"},
        {"up", 0, 1.5f, 0.25, "swipe Up"},
        {"down", 0.1f, -1.5f, 0.25, "swipe Down"},
        {"0.9 units long", 0.9f, 0, 0.1, ""},
        {"1.0 unit long", 1.0f, 0, 0.1, "swipe Right"},
        {"1.4 units per second", 1.4f, 0, 1.0, ""},
        {"1.6 units per second", 1.6f, 0, 1.0, "swipe Right"},
        {"between the axes (1.4 : 1)", 1.4f, 1.0f, 0.25, ""},
        {"just along an axis (1.6 : 1)", 1.6f, -1.0f, 0.25, "swipe Right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        const double t = eng->time() + 0.5;
        const Vec2 to{kHere.x + c.dxUnits * kUnit, kHere.y + c.dyUnits * kUnit};
        finger().stroke(kHere, to, t, c.seconds);
        eng->runFor(t - eng->time() + c.seconds + 1);
        std::vector<std::string> swipes;
        for (auto& r : reports)
            if (r.what.rfind("swipe", 0) == 0) swipes.push_back(r.what);
        // Comparing whole lists also catches a swipe that is reported twice or in two directions.
        EXPECT_EQ(swipes, c.result.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.result});
        if (!c.result.empty()) {
            EXPECT_EQ(swipe->startFocus(), kHere);
            EXPECT_EQ(swipe->endFocus(), to);
            EXPECT_FLOAT_EQ(swipe->distanceX(), to.x - kHere.x);
            EXPECT_FLOAT_EQ(swipe->distanceY(), to.y - kHere.y);
        }
        // Some strokes last just 0.1 s, short enough for a tap; it is their movement that rules a
        // tap out.
        EXPECT_EQ(count("tap") + count("triple"), 0);
    }
    // The unit follows the screen's density: the same stroke is half as long on a denser screen.
    reports.clear();
    // With 800 pixels per unit the 600 pixel stroke measures 0.75 units, below the length of 1
    // unit that a swipe needs.
    eng->device().setScreenDpi(2 * kUnit);
    const double t = eng->time() + 0.5;
    finger().stroke(kHere, {kHere.x + 1.5f * kUnit, kHere.y}, t, 0.25);
    eng->runFor(1.5);
    EXPECT_EQ(count("swipe Right"), 0);
}

TEST_F(GestureTest, EventsArriveAtTheStartOfTheTickThatReachesTheirTime) {
    finger().tap(kHere, 1.0);
    eng->runFor(1.0);  // the last tick started before 1.0
    EXPECT_FALSE(eng->input().pointerPosition());
    // The press and the release are both still waiting, and no pointer is known before the first
    // touch is delivered.
    EXPECT_EQ(eng->input().queued(), 2u);
    // This tick starts at 1.0 and delivers the press; the release at 1.05 needs a later tick.
    eng->tick(kTick);
    ASSERT_TRUE(eng->input().pointerPosition());
    EXPECT_TRUE(eng->input().anyPointerDown());
    eng->runFor(0.1);
    EXPECT_FALSE(eng->input().anyPointerDown());
    EXPECT_EQ(eng->input().queued(), 0u);
}

TEST_F(GestureTest, TheUiTakesATouchOnItsGraphicsUnlessTheRuleLetsItThrough) {
    eng->device().setScreenSize(1080, 1920);
    SceneLoader::instantiate(Json::parse(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"}]}]})"),
                             nullptr, eng->scenes().activeScene(), "test");
    // The panel is centred on the 1080 by 1920 screen and spans 440 to 640 by 860 to 1060, so the
    // second point lies well above it.
    const Vec2 onPanel{540, 960}, beside{540, 1500};
    EXPECT_TRUE(eng->input().captures(onPanel));
    EXPECT_FALSE(eng->input().captures(beside));

    finger().tap(onPanel, 0.1);
    finger().tap(beside, 1.0);
    eng->runFor(2);
    // Two taps were made, but the one on the panel did not reach the recognizers.
    ASSERT_EQ(names(), std::vector<std::string>{"tap"});
    EXPECT_EQ(reports[0].focus, beside);
    EXPECT_EQ(eng->input().pointerPosition(), beside) << "the pointer is seen wherever it goes";

    // A swipe that starts on the UI is the UI's, wherever it ends.
    reports.clear();
    finger().stroke(onPanel, {onPanel.x + 1.5f * kUnit, onPanel.y}, eng->time() + 0.1, 0.25);
    eng->runFor(1);
    EXPECT_TRUE(reports.empty());

    GameObject* lastAsked = nullptr;
    // The rule is asked with the object under the touch. Returning false leaves the touch to the
    // gestures, so the same tap that was swallowed before is now recognised.
    eng->input().setCaptureRule([&](GameObject* under) {
        lastAsked = under;
        return false;
    });
    finger().tap(onPanel, eng->time() + 0.1);
    eng->runFor(1);
    EXPECT_EQ(lastAsked, eng->scenes().find("Canvas/Panel"));
    EXPECT_EQ(names(), std::vector<std::string>{"tap"});
}

TEST_F(GestureTest, AControlIsPressedByATouchAndClickedWhenReleasedOverIt) {
    SceneLoader::instantiate(Json::parse(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Ok", "position": [0, -400, 0], "components": [
         {"type": "RectTransform", "sizeDelta": [200, 100]}, {"type": "Image"}, {"type": "Button"}],
       "children": [{"name": "Label", "components": [{"type": "RectTransform", "sizeDelta": [100, 50]}, {"type": "Image"}]}]},
      {"name": "Hold", "position": [0, 400, 0], "components": [
         {"type": "RectTransform", "sizeDelta": [200, 100]}, {"type": "Image"}, {"type": "EventTrigger"}]}]})"),
                             nullptr, eng->scenes().activeScene(), "test");
    std::vector<std::string> seen;
    eng->scenes().find("Canvas/Ok")->getComponent<Button>()->onClick.addListener([&] { seen.push_back("click"); });
    auto* hold = eng->scenes().find("Canvas/Hold")->getComponent<EventTrigger>();
    hold->onPointerDown.addListener([&] { seen.push_back("down"); });
    hold->onPointerUp.addListener([&] { seen.push_back("up"); });
    hold->onPointerClick.addListener([&] { seen.push_back("hold click"); });
    // Positions count from the screen centre: y -400 becomes 960 - 400 = 560 and y 400 becomes
    // 1360. The label point lies inside both the label and the button.
    const Vec2 ok{540, 560}, label{560, 570}, holdAt{540, 1360};

    finger().tap(label, 0.1);  // on a graphic inside the button: the button takes it
    eng->runFor(0.1);
    EXPECT_TRUE(seen.empty()) << "nothing before the touch";
    // Passes the release at 0.15, which is when the click is due.
    eng->runFor(0.1);
    EXPECT_EQ(seen, std::vector<std::string>{"click"});

    seen.clear();
    // The button reaches to x 640 and the stroke ends at 900, so the release is not over it and no
    // click may follow.
    finger().stroke(ok, {900, 560}, eng->time() + 0.1, 0.2);  // slid off before release
    // Uses the same pointer number as the stroke, which has ended at 0.3 by then. The checks after
    // 1 s and 2 s fall between press and release and after both.
    eng->input().queue({PointerEvent::Phase::Down, 0, holdAt, eng->time() + 0.5});
    eng->input().queue({PointerEvent::Phase::Up, 0, holdAt, eng->time() + 1.5});
    eng->runFor(1);
    EXPECT_EQ(seen, std::vector<std::string>{"down"}) << "held: pressed, not yet released";
    eng->runFor(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up", "hold click"}));
    EXPECT_TRUE(reports.empty()) << "the UI took the touches: no gesture saw them";
}

TEST_F(GestureTest, ARecognizerRemovedByItsOwnListenerStopsAtOnce) {
    int taps = 0;
    // Replaces the fixture's listener, so these taps are counted here and not in reports.
    tap->stateUpdated = [&](GestureRecognizer&) {
        ++taps;
        eng->input().remove(tap);
    };
    // Both taps are released by 0.3 and fall due together at 0.7. The first report removes the
    // recognizer, so the second, already due, must be dropped while the input system is still
    // delivering.
    finger().taps(kHere, 2, 0.1);  // two taps, both held for the triple tap's window
    eng->runFor(1.5);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(eng->input().has(tap));
    // A fresh touch shows that the removal lasts: the recognizer object still exists in the
    // fixture but gets no more events.
    finger().tap(kHere, eng->time() + 0.1);
    eng->runFor(1);
    EXPECT_EQ(taps, 1);
}

}  // namespace
