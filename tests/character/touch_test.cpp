// Touch input for Pibo on the virtual clock: the gesture manager's settings and lock, the
// triple-tap series, the swipe arrow, the capture rule and the touch report window. Touches are
// pointer events through the engine's input layer, as the child's finger makes them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/character/ConTapCtrl.h"
#include "app/character/GesturesMgr.h"
#include "app/character/GesturesPass.h"
#include "app/character/SwipeViewCtrl.h"
#include "app/character/TouchManager.h"
#include "app/character/Utils.h"
#include "app/frame/AppConfig.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/PopupManager.h"
#include "engine/anim/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/input/InputSystem.h"
#include "engine/input/SimulatedFinger.h"
#include "engine/log/MemoryLogSink.h"
#include "engine/net/InProcessTransport.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRaycaster.h"

using namespace pibo;
using engine::GameObject;
using engine::InProcessReply;
using engine::Vec2;
using engine::Vec3;

namespace {

// One frame at 60 a second. Checks close to a time limit leave a few of these, since a gesture is
// seen only on a tick.
constexpr double kTick = 1.0 / 60;
constexpr float kUnit = 400;  // pixels per gesture unit at the default screen density
const std::string kBackend = "http://backend.test";
// Start of the log line written for each input; the kind follows it, up to a colon. inputs()
// relies on there being no colon in this prefix.
const std::string kInput = "TouchManager>>>advancedInput ";

// The fields are kept as a list of pairs and not as a map, because the order in which they were
// sent is checked too. `time` is engine time, not real time.
struct Report {
    double time;
    std::vector<std::pair<std::string, std::string>> fields;
};

// The main scene's touch managers around the level-1 model, seen by a camera where the main
// scene has it, with the backend's touch report answered in-process.
class TouchTest : public ::testing::Test {
protected:
    // Declared before the engine and so destroyed after it, which keeps the sink there for lines
    // logged while the engine shuts down.
    engine::MemoryLogSink logs;
    std::unique_ptr<engine::Engine> eng;
    std::vector<Report> reports;
    // Called once for each touch report, so a test can change the backend's answer between taps.
    // The default answer asks for no toast.
    std::function<InProcessReply()> reply = [] {
        return InProcessReply::ok(R"({"code":200,"data":{"isWel":0,"WelMsg":""},"msg":""})");
    };
    // These pointers own nothing. The objects belong to the scene and are gone once it or the
    // engine is.
    GesturesMgr* gestures = nullptr;
    TouchManager* touch = nullptr;
    ConTapCtrl* conTap = nullptr;
    GameObject* arrow = nullptr;
    GameObject* toast = nullptr;

    void SetUp() override {
        engine::Engine::Options o;
        o.configDir = std::string(PIBO_SOURCE_DIR) + "/config";
        // The handler reads eng only when a request comes in, by which time it has been assigned.
        // Requests other than the touch report get a 404 and are not recorded.
        o.httpTransport = [this] {
            return std::make_unique<engine::InProcessTransport>([this](const engine::HttpRequest& r) {
                if (r.url().find("/apinew/Touched") == std::string::npos) return InProcessReply::withStatus(404);
                Report rep{eng->time(), {}};
                for (auto& f : r.fields()) rep.fields.emplace_back(f.name, f.value);
                reports.push_back(rep);
                return reply();
            });
        };
        eng = std::make_unique<engine::Engine>(o);
        ASSERT_TRUE(AppConfig::Instance()->load(std::string(PIBO_SOURCE_DIR) + "/config/app.json"));
        // Comes after the load, so that the test address replaces whatever the configuration file
        // holds.
        AppConfig::Instance()->setBackend(kBackend);
        GlobalConfig::Instance()->SetToken("tok-touch");
        eng->scenes().createScene("officalScene");

        auto cam = GameObject::create("Main Camera");
        // part() projects through the main camera, so the camera carries the tag it is looked up
        // by.
        cam->setTag("MainCamera");
        cam->transform.localPosition = {0, 0.8f, -4};
        cam->addComponent<engine::Camera>();
        ASSERT_TRUE(eng->resources().instantiate("Prefabs/player1-5", nullptr));

        auto managers = GameObject::create("Managers");
        touch = GameObject::create("TouchManager", managers.get())->addComponent<TouchManager>();
        conTap = GameObject::create("ConTapCtrl", managers.get())->addComponent<ConTapCtrl>();
        auto arrowObj = GameObject::create("SwipeArrow");
        // Starts hidden, as does the toast below, so that being active later proves that a swipe
        // or a reply showed it.
        arrowObj->setActive(false);
        arrow = arrowObj.get();
        GameObject::create("SwipeViewCtrl", managers.get())->addComponent<SwipeViewCtrl>()->arrow = arrow->weak();
        auto toastObj = GameObject::create("ToastGO");
        toastObj->setActive(false);
        GameObject::create("Text", toastObj.get())->addComponent<engine::Text>();
        toast = toastObj.get();
        GameObject::create("PopupManager", managers.get())->addComponent<PopupManager>()->toastGO = toast->weak();
        gestures = GameObject::create("GesturesMgr", managers.get())->addComponent<GesturesMgr>();
        // The triple-tap counter has to exist already, and the link is made before the first tick
        // so that the manager never runs without it.
        gestures->conTapCtrl = std::static_pointer_cast<ConTapCtrl>(conTap->shared_from_this());
        // One tick lets the new components start before a test sends any touch.
        eng->tick(kTick);
    }

    // Where the camera shows the body part (pixels, origin lower left).
    Vec2 part(const std::string& name) {
        GameObject* o = eng->scenes().find("player1-5/P1/P1_colliders/" + name);
        EXPECT_NE(o, nullptr) << name;
        // Projects the origin of the collider's object and drops the depth. The point fits the
        // model and camera as they are now, so it is taken close to its use.
        const Vec3 p = engine::Camera::main()->worldToScreen(o->worldPosition());
        return {p.x, p.y};
    }
    // A new finger for each gesture keeps no state between them; the events it queues stay in the
    // input system until the engine runs.
    engine::SimulatedFinger finger() { return engine::SimulatedFinger(eng->input()); }
    // Slightly in the future, so that no event is dated before the tick that handles it.
    double soon() const { return eng->time() + 0.1; }
    void swipe(float dxUnits, float dyUnits) {
        // A fixed start for each swipe. A length of 1.5 units is 600 pixels, covered in a quarter
        // of a second, so a swipe up ends at y 1900.
        const Vec2 from{540, 1300};
        finger().stroke(from, {from.x + dxUnits * kUnit, from.y + dyUnits * kUnit}, soon(), 0.25);
    }
    // The input kinds that reached the body-reaction entry point, in order.
    std::vector<std::string> inputs() const {
        // Cuts the kind out of each matching line: the prefix followed by "CON_TAP: ..." gives
        // "CON_TAP". Lines from before the last logs.clear() are gone, so a test clears the log to
        // look at one step alone.
        std::vector<std::string> v;
        for (auto& l : logs.lines())
            if (l.text.rfind(kInput, 0) == 0)
                v.push_back(l.text.substr(kInput.size(), l.text.find(':') - kInput.size()));
        return v;
    }
    // Counts lines that begin with the prefix; the same words later in a line do not count.
    int logged(const std::string& prefix) const {
        int n = 0;
        for (auto& l : logs.lines()) n += l.text.rfind(prefix, 0) == 0;
        return n;
    }
    std::string field(const Report& r, const std::string& name) const {
        for (auto& [k, v] : r.fields)
            if (k == name) return v;
        return "<none>";
    }
};

using Inputs = std::vector<std::string>;

// A tap on Pibo is held back for about 0.4 s in case it belongs to a triple tap. Three in time
// become one CON_TAP and no singles. With four, the first three are used up and the last one comes
// through as a single tap.
TEST_F(TouchTest, TapsOnPiboAreOneTripleTapOrSingleTapsAfterTheWindow) {
    struct Case {
        const char* name;
        int taps;
        Inputs inputs;
        int tappedLines;
    };
    const std::vector<Case> cases = {
        {"three quick taps", 3, {"CON_TAP"}, 0},
        {"two quick taps", 2, {"NOTHING", "NOTHING"}, 2},
        {"four quick taps", 4, {"CON_TAP", "NOTHING"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        const double lastUp = finger().taps(part("head"), c.taps, soon());
        // Stops 0.39 s after the last finger went up, just inside the waiting time. The next run
        // passes 0.4 s by a little over a tick, so the two checks close in on the limit from both
        // sides.
        eng->runFor(lastUp - eng->time() + 0.39);
        // Nothing single yet: the taps still wait for the triple tap's window.
        for (auto& i : inputs()) EXPECT_NE(i, "NOTHING");
        eng->runFor(0.02 + kTick);
        EXPECT_EQ(inputs(), c.inputs);
        EXPECT_EQ(logged("Tapped at "), c.tappedLines);
        EXPECT_EQ(logged("triple tap at "), c.taps >= 3 ? 1 : 0);
        // Both states would carry over into the next case: the series lasts 10 s and the report
        // window 7 s.
        eng->runFor(11);  // the triple-tap series and the report window run out
    }
}

TEST_F(TouchTest, TwoQuickTapsOnDifferentPartsAreEachLookedUpWhereTheyLanded) {
    const double up = finger().tap(part("head"), soon());
    // The second tap lands while the first is still waiting. Each must keep its own position, or
    // both would be looked up at the foot.
    finger().tap(part("foot_L"), up + 0.1);
    eng->runFor(1);
    // The ray cast of each reported tap names what it hit on the next line.
    std::vector<std::string> hit;
    auto lines = logs.lines();
    // Written as i + 1 < size so that an empty log ends the loop at once; size() - 1 would wrap
    // round to a huge number.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].text.rfind("Tapped at ", 0) == 0) hit.push_back(lines[i + 1].text);
    EXPECT_EQ(hit, (std::vector<std::string>{"head", "foot_L"}));
    // Holds the part hit last, not the first of the pair.
    EXPECT_EQ(touch->temName, "foot_L");
}

TEST_F(TouchTest, LockStopsLongPressTripleTapAndSwipeButNotTheSingleTap) {
    auto gesturesOf = [&](bool locked) {
        // The same row of gestures is played locked and unlocked, so any difference comes from the
        // lock alone. The pauses between them let each gesture finish before the next begins.
        gestures->Lock(locked);
        logs.clear();
        const Vec2 head = part("head");
        eng->input().queue({engine::PointerEvent::Phase::Down, 0, head, soon()});
        // Held for a full second, so that it counts as a long press and not as a tap.
        eng->input().queue({engine::PointerEvent::Phase::Up, 0, head, soon() + 1});
        eng->runFor(1.5);
        finger().taps(head, 3, soon());
        eng->runFor(1);
        swipe(-1.5f, 0);
        eng->runFor(1);
        swipe(0, 1.5f);
        eng->runFor(1);
        finger().tap(part("hand_L"), soon());
        eng->runFor(1);
        return inputs();
    };
    EXPECT_EQ(gesturesOf(false), (Inputs{"LONG_PRESS", "CON_TAP", "SWIPE_HORIZONTAL", "SWIPE_UP", "NOTHING"}));
    EXPECT_EQ(conTap->Count(), 1);
    // The one input left is the closing tap on the hand. Under the lock the three quick taps on
    // the head do not turn into single taps either.
    EXPECT_EQ(gesturesOf(true), (Inputs{"NOTHING"}));
    // One run of the gestures takes 5.5 s, so this is about 9 s after the counted triple tap and
    // still within the 10 s series. Longer pauses would let the count fall to 0.
    EXPECT_EQ(conTap->Count(), 1) << "a locked triple tap is not counted";
    EXPECT_EQ(logged("Swipe dir: "), 0);
    EXPECT_FALSE(arrow->activeSelf());
}

// All four directions are logged and shown by the arrow, but only left, right and up reach the
// body reactions.
TEST_F(TouchTest, ASwipeDownShowsTheArrowAndGivesNoInput) {
    struct Case {
        const char* name;
        float dx, dy;
        Inputs inputs;
        const char* dir;
        float angle;  // of the arrow about z, degrees: atan2(-dy, dx)
    };
    const std::vector<Case> cases = {
        {"down", 0, -1.5f, {}, "Down", 90},
        {"left", -1.5f, 0, {"SWIPE_HORIZONTAL"}, "Left", 180},
        {"right", 1.5f, 0, {"SWIPE_HORIZONTAL"}, "Right", 0},
        {"up", 0, 1.5f, {"SWIPE_UP"}, "Up", -90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        swipe(c.dx, c.dy);
        // Until just after the stroke ends: 0.1 s before it begins, 0.25 s of movement and two
        // ticks for the arrow to appear.
        eng->runFor(0.1 + 0.25 + 2 * kTick);
        EXPECT_EQ(inputs(), c.inputs);
        EXPECT_TRUE(logs.contains(std::string("Swipe dir: ") + c.dir));
        ASSERT_TRUE(arrow->activeSelf()) << "shown along the swipe";
        // Compared modulo 360, so that 180 and -180, or -90 and 270, count as the same angle.
        EXPECT_NEAR(std::remainder(arrow->transform.localEulerAngles.z - c.angle, 360.0f), 0, 0.01);
        const Vec3 start = arrow->worldPosition();
        EXPECT_NEAR(start.z, -1, 0.01) << "just in front of Pibo, between it and the camera";
        // Half of the arrow's 0.4 s move, so it must be on its way and still visible.
        eng->runFor(0.2);
        const Vec3 mid = arrow->worldPosition();
        EXPECT_TRUE(arrow->activeSelf());
        EXPECT_GT(std::abs(mid.x - start.x) + std::abs(mid.y - start.y), 0.05f) << "moving along the stroke";
        // The side is checked only on the axis of the swipe; on the other one there is no expected
        // direction to compare.
        if (c.dx) {
            EXPECT_EQ(mid.x > start.x, c.dx > 0);
        }
        if (c.dy) {
            EXPECT_EQ(mid.y > start.y, c.dy > 0);
        }
        eng->runFor(0.2 + 3 * kTick);
        EXPECT_FALSE(arrow->activeSelf()) << "hidden when the 0.4 s move ends";
    }
}

// The ten seconds run from the latest triple tap, not from the first of the series: the third
// comes about 19 s after the first and still counts.
TEST_F(TouchTest, TheTripleTapSeriesCountsTripleTapsLessThanTenSecondsApart) {
    const Vec2 body = part("body");
    std::vector<int> counts;
    // Each triple tap comes 0.5 s after the wait before it.
    for (double gap : {0.0, 9.0, 9.0, 10.0, 2.0}) {
        eng->runFor(gap);
        finger().taps(body, 3, soon());
        eng->runFor(0.5);
        counts.push_back(conTap->Count());
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1, 2}));
    // The two readings lie on either side of ten seconds after the last triple tap. The count
    // falls to 0 by itself, without another tap.
    eng->runFor(9.9);
    EXPECT_EQ(conTap->Count(), 2);
    eng->runFor(0.2);
    EXPECT_EQ(conTap->Count(), 0);
}

// The wait exists only for the sake of the triple tap. With that off, two ticks after the last
// finger is up are enough for all three taps to have been reported singly.
TEST_F(TouchTest, WithTripleTapsOffASingleTapGoesAtOnce) {
    gestures->enableConTap(false);
    const double up = finger().taps(part("head"), 3, soon());
    eng->runFor(up - eng->time() + 2 * kTick);
    EXPECT_EQ(inputs(), (Inputs{"NOTHING", "NOTHING", "NOTHING"}));
    EXPECT_EQ(conTap->Count(), 0);

    // Turned on again on the running manager, to show that the setting takes effect without a
    // restart.
    gestures->enableConTap(true);
    logs.clear();
    finger().taps(part("head"), 3, soon());
    eng->runFor(1);
    EXPECT_EQ(inputs(), (Inputs{"CON_TAP"}));
}

// Disabling the manager takes its recognizers out of the input system and enabling it registers
// them again. If the old ones stayed behind, the single tap below would be reported twice.
TEST_F(TouchTest, TheManagerReenabledHasOneSetOfGesturesAndNoneWhenGone) {
    gestures->gameObject()->setActive(false);
    EXPECT_EQ(eng->input().recognizerCount(), 0u);
    gestures->gameObject()->setActive(true);
    EXPECT_EQ(eng->input().recognizerCount(), 4u);
    finger().tap(part("head"), soon());
    eng->runFor(1);
    EXPECT_EQ(inputs(), (Inputs{"NOTHING"})) << "one tap, reported once";

    // The object is gone after the next tick, so nothing below uses `gestures` any more.
    gestures->gameObject()->destroy();
    eng->tick(kTick);
    logs.clear();
    finger().taps(part("head"), 3, soon());
    eng->runFor(1);
    EXPECT_EQ(inputs(), Inputs{});
    EXPECT_EQ(eng->input().recognizerCount(), 0u);
}

TEST_F(TouchTest, ATouchOnTheUiReachesPiboOnlyThroughAGesturesPassElement) {
    const Vec2 head = part("head");
    // A panel over Pibo's head, the size of the screen's middle.
    auto canvas = engine::SceneLoader::instantiate(engine::Json::parse(R"({"name": "MainCanvas",
      "components": [{"type": "Canvas"}], "children": [
      {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [1080, 1200]}, {"type": "Image"}]}]})"),
                                                   nullptr, eng->scenes().activeScene(), "test");
    GameObject* panel = eng->scenes().find("MainCanvas/Panel");
    ASSERT_TRUE(panel);
    // Makes sure the panel really is what a finger at the head meets first. Otherwise the missing
    // input below would prove nothing about the UI.
    ASSERT_EQ(engine::UiRaycaster::hit(head), panel);
    finger().tap(head, soon());
    eng->runFor(1);
    EXPECT_EQ(inputs(), Inputs{});

    // The panel still lies over the head; only the added component changes whether the touch goes
    // through.
    panel->addComponent<GesturesPass>();
    finger().tap(head, soon());
    eng->runFor(1);
    EXPECT_EQ(inputs(), Inputs{"NOTHING"});
}

// One window gathers the taps on Pibo and ends in a single report, with the number of taps and the
// part touched last. `enable` is false while a window is open and true when the next tap may open
// one.
TEST_F(TouchTest, TapsOnPiboWithinSevenSecondsMakeOneReportAndTheNextTapOpensANewWindow) {
    const double first = soon();
    finger().tap(part("head"), first);
    eng->runFor(1);
    EXPECT_FALSE(touch->enable) << "the window is open";
    // With the first tap these make four. The last is on another part, which shows that the report
    // names hand_R and not the head that opened the window.
    for (double at : {2.0, 4.0, 6.0}) {
        eng->runFor(first + at - eng->time());
        finger().tap(part(at == 6.0 ? "hand_R" : "foot_L"), eng->time());
    }
    // A tap 7.1 s after the first: it is recognised after the window has closed.
    eng->runFor(first + 7.1 - eng->time());
    // Recognised only at about 7.55 s, after the window closed at 7.45, so it belongs to the next
    // one. A tap a little earlier would have been counted in the first report.
    finger().tap(part("head"), first + 7.1);
    // The window opens when the first tap is recognised, 0.45 s after it went down, and lasts 7 s.
    eng->runFor(first + 7.45 - 2 * kTick - eng->time());
    EXPECT_TRUE(reports.empty()) << "the window lasts 7 seconds";
    // Two ticks before the end there must be no report and two ticks after it there must be one.
    eng->runFor(4 * kTick);
    ASSERT_EQ(reports.size(), 1u);
    // Field order matters to the backend: bodyId, num, token.
    EXPECT_EQ(reports[0].fields, (std::vector<std::pair<std::string, std::string>>{
                                     {"bodyId", "hand_R"}, {"num", "4"}, {"token", "tok-touch"}}));
    EXPECT_TRUE(touch->enable);

    // The tap at 7.1 s opened a new window, counting from 1, with the part it touched.
    eng->runFor(8);
    ASSERT_EQ(reports.size(), 2u);
    // 7.1 s for the tap, 0.45 until it is recognised and 7 for the window: 14.55 s after the first
    // tap.
    EXPECT_NEAR(reports[1].time, first + 7.1 + 0.45 + 7, 0.15);
    EXPECT_EQ(field(reports[1], "bodyId"), "head");
    EXPECT_EQ(field(reports[1], "num"), "1");
}

TEST_F(TouchTest, TheFirstReportNamesThePartTouchedAndOnlyIsWelOneShowsTheToast) {
    struct Case {
        const char* name;
        std::string body;
        bool toast;
    };
    const std::vector<Case> cases = {
        {"isWel 1", R"({"code":200,"data":{"isWel":1,"WelMsg":"今天和Pibo玩得真开心!"},"msg":""})", true},
        {"isWel 0", R"({"code":200,"data":{"isWel":0,"WelMsg":"不显示"},"msg":""})", false},
        {"isWel 2", R"({"code":200,"data":{"isWel":2,"WelMsg":"不显示"},"msg":""})", false},
        {"no data", R"({"code":200,"msg":""})", false},
        {"not JSON", "<html>oops</html>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the reports and the toast of the case before are cleared
        // by hand.
        reports.clear();
        toast->setActive(false);
        // Keeps only a reference to the case. That holds because the reply is asked for during the
        // 8 s run below, while the loop is still on this case.
        reply = [&] { return InProcessReply::ok(c.body); };
        finger().tap(part("foot_R"), soon());
        // The report goes out about 7.55 s after this point, so 8 s covers it and its answer.
        eng->runFor(8);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(field(reports[0], "bodyId"), "foot_R") << "the tap that opened the window names its part";
        EXPECT_EQ(field(reports[0], "num"), "1");
        EXPECT_EQ(toast->activeSelf(), c.toast);
        if (c.toast) {
            EXPECT_EQ(toast->find("Text")->getComponent<engine::Text>()->text(), "今天和Pibo玩得真开心!");
        }
        EXPECT_TRUE(touch->enable) << "a reply, whatever it says, closes the window";
        eng->runFor(3);
    }
}

TEST_F(TouchTest, AFailedReportLeavesReportingOffAndATapOnNothingDoesNothing) {
    // A tap beside Pibo hits nothing: no input, no window.
    finger().tap({100, 100}, soon());
    // Longer than a whole window, so a report from a window wrongly opened would have arrived by
    // now.
    eng->runFor(8);
    EXPECT_EQ(inputs(), Inputs{});
    EXPECT_TRUE(touch->enable);
    EXPECT_TRUE(reports.empty());

    // Unlike an odd answer with status 200, a failed request does not set `enable` back to true.
    // Later taps therefore still make Pibo react but are no longer counted or reported.
    reply = [] { return InProcessReply::withStatus(500, "down"); };
    finger().tap(part("head"), soon());
    eng->runFor(8);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(logs.contains("TouchManager>>> touch report failed"));
    EXPECT_FALSE(toast->activeSelf());
    // The backend is back, but no window opens again in this run; Pibo still reacts.
    reply = [] { return InProcessReply::ok(R"({"code":200,"data":{"isWel":1,"WelMsg":"hi"},"msg":""})"); };
    logs.clear();
    finger().tap(part("body"), soon());
    eng->runFor(8);
    // Still the one failed report, although this wait would have been long enough for a new window
    // to open and close.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(inputs(), Inputs{"NOTHING"});
}

}  // namespace
