// Pibo's reactions to touch in the authored main scene against pibo-server on loopback: the
// head-tap series, the body parts by level, long press, swipes and shake, the tap-down after
// too many triple taps with the awakening, and what the backend's faults leave of them.
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "app/character/AITalkSheets.h"
#include "app/character/AwakeningCtrl.h"
#include "app/character/BodyPartCollider.h"
#include "app/character/Player_Body_Collider_Controller.h"
#include "app/character/TouchManager.h"
#include "app/character/Utils.h"
#include "app/growth/PlayerInfo.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Camera.h"
#include "engine/input/InputSystem.h"
#include "engine/input/SimulatedFinger.h"
#include "engine/log/EventLog.h"
#include "engine/log/MemoryLogSink.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Button.h"
#include "tests/support/StartupFixture.h"

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;
using pibo::AITalkKey;

const char* kMobile = "13800000000";  // the demo child
constexpr float kUnit = 400;          // pixels per gesture unit at the default screen density

// Returns a reference into the shared sheet instead of a copy, so the tests take their expected
// lines and line counts from the same data the app holds there.
const std::vector<std::string>& linesOf(AITalkKey key) { return pibo::AITalkSheets::Instance()->AITalkMap[key]; }
bool isLineOf(AITalkKey key, const std::string& line) {
    auto& l = linesOf(key);
    return std::find(l.begin(), l.end(), line) != l.end();
}
// The size check comes first because the subtraction would wrap round for a shorter string. An
// empty ending matches any string, and newMotions() relies on this for its default argument.
bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// One animation start as reported by the engine hook: the engine clock in seconds, the path of the
// object that played it and the name of the state.
struct Motion {
    double t;
    std::string path;
    std::string state;
};

// Drives the scene through queued touches and reads the results from two records: the "say" events
// in the engine's log and the motions caught by the onPlay hook. Each record has a cursor, so a
// check sees just what came since the previous one. A test that touches Pibo calls start() first,
// because the helpers need a loaded model.
class ReactionsTest : public StartupFixture {
protected:
    std::vector<Motion> motions;

    void TearDown() override {
        // The hook holds a pointer to this fixture and appends to its motions, so it is removed
        // before the base class takes the rest down.
        engine::AnimationSystem::current().onPlay = nullptr;
        StartupFixture::TearDown();
    }

    // The main scene for the demo child at `level`, once its start-up greeting is over; the
    // event log and the motions seen so far are dropped.
    void start(int level, bool quietIdle = true) {
        // Signed in today and past the guide: nothing but the idle timer waits for the child.
        json state = {
            {"mobile", kMobile}, {"level", level}, {"hp", 100}, {"signedInToday", true}, {"guide", {{"main", "1"}}}};
        httplib::Client c("127.0.0.1", server->port());
        // The account is set on the server before the scene loads, so that the start-up requests
        // already find this level and health. The ASSERT macros return without a value, which is
        // why start() and the other helpers using them must be void.
        auto res = c.Post("/__admin/account", state.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no reply"));
        // Installed before the scene loads, so start-up motions are recorded too; they are thrown
        // away at the end of start(). The time stamp is the engine's clock, the same one the
        // gesture times use.
        engine::AnimationSystem::current().onPlay = [this](const engine::MotionEvent& m) {
            motions.push_back({eng->time(), m.path, m.state});
        };
        eng->scenes().loadScene("LoadScene");
        sendToken();
        // The wait hangs on the exact text of this log message; if the app words it differently,
        // every test that calls start() stops here.
        ASSERT_TRUE(runUntil([&] { return logs->contains("InitIE>>> D: the greeting has finished"); }));
        ASSERT_NE(model(), nullptr);
        // The growth summary comes after the greeting and arms idle interaction: let it come first.
        ASSERT_TRUE(
            runUntil([&] { return !requests("/apinew/UserGetUserFirst").empty() && eng->http().inFlight() == 0; }));
        advanceReplied(1);
        // Idle interaction would start lines of its own; a quiet start holds it off like an open panel.
        idle().cancelWaitInteractFun();
        // Tests that look at idle interaction itself pass false, since a block set here would hide
        // whether a touch arms it or a fall blocks it.
        if (quietIdle) idle().askToSetBlock(true);
        eng->events().clear();
        motions.clear();
    }
    GameObject* model() { return pibo::Utils::Instance()->GetNowPlayer(); }
    pibo::AwakeningCtrl& awakening() { return *pibo::AwakeningCtrl::Instance(); }
    // The child presses the awakening popup's button.
    void wake() {
        GameObject* btn = eng->scenes().find("PopupCanvas/AwakeningView/btn_yes");
        ASSERT_NE(btn, nullptr) << "the awakening popup is not up";
        ASSERT_TRUE(btn->getComponent<engine::Button>()->click());
    }
    std::string modelName() { return model() ? model()->name() : std::string(); }

    // Where the main camera shows a body part of the model on show.
    Vec2 part(const std::string& name) {
        Vec3 world;
        std::vector<pibo::BodyPartCollider*> colliders;
        if (GameObject* m = model()) m->getComponentsInChildren(colliders);
        for (auto* c : colliders)
            if (c->part == name) world = c->gameObject()->worldPosition();
        const Vec3 p = engine::Camera::main()->worldToScreen(world);
        return {p.x, p.y};
    }
    // The first moment a new gesture may start: after the last queued touch and its windows.
    double nextTouchTime() { return std::max(eng->time() + 0.1, eng->input().lastQueuedTime() + 0.45); }
    // One tap, then the clock runs until it has been recognised (after the triple-tap window).
    void tap(const std::string& name) {
        engine::SimulatedFinger finger(eng->input());
        const double up = finger.tap(part(name), nextTouchTime());
        // The finger returns the moment of release, which still lies ahead. The clock is advanced
        // by the distance to that moment plus the margin, not by a fixed amount.
        advanceReplied(up - eng->time() + 0.45);
    }
    // Needs a shorter margin than tap(): the third tap completes the gesture, so there is no
    // window left to wait out.
    void tripleTap(const std::string& name = "body") {
        engine::SimulatedFinger finger(eng->input());
        const double up = finger.taps(part(name), 3, nextTouchTime());
        advanceReplied(up - eng->time() + 0.1);
    }
    void longPress(const std::string& name) {
        engine::SimulatedFinger finger(eng->input());
        // The third argument keeps the finger down for one second, which makes this touch a long
        // press instead of a tap.
        const double up = finger.tap(part(name), nextTouchTime(), 1.0);
        advanceReplied(up - eng->time() + 0.1);
    }
    // Moves from the body by an offset in screen pixels within 0.2 s. A positive y goes up the
    // screen, as the swipe_up cases show.
    void swipe(Vec2 by) {
        engine::SimulatedFinger finger(eng->input());
        const Vec2 from = part("body");
        const double up = finger.stroke(from, {from.x + by.x, from.y + by.y}, nextTouchTime(), 0.2);
        advanceReplied(up - eng->time() + 0.1);
    }

    // Rebuilds the list from the whole event log at each call, so the result covers everything
    // since start() regardless of what newLines() has already taken.
    std::vector<std::string> said() {
        std::vector<std::string> out;
        for (auto& e : eng->events().ofKind("say")) out.push_back(e["text"]);
        return out;
    }
    std::optional<double> timeSaid(const std::string& line) {
        for (auto& e : eng->events().ofKind("say"))
            if (e["text"] == line) return e["t"].get<double>();
        return std::nullopt;
    }
    // Waits (a short while) for `n` lines after those already taken, then takes them all.
    std::vector<std::string> awaitLines(size_t n = 1) {
        runUntilReplied([&] { return said().size() >= seenLines_ + n; }, 5);
        return newLines();
    }
    // Lines said since the last call.
    std::vector<std::string> newLines() {
        std::vector<std::string> all = said();
        // The cursor is clamped to the list's size, because the log can be cleared after lines
        // were taken. With 3 lines seen and 2 in the log, the result is empty instead of a range
        // that starts past the end.
        std::vector<std::string> out(all.begin() + std::min(seenLines_, all.size()), all.end());
        seenLines_ = all.size();
        return out;
    }
    // Motions played since the last call on objects whose path ends with `pathEnd` (any object
    // of the model when empty), idle motions left out.
    std::vector<Motion> newMotions(const std::string& pathEnd = "", bool keepIdle = false) {
        std::vector<Motion> out;
        // These states are left out so that "one motion per reaction" can be checked while figures
        // fall back to idling. A reaction that itself plays one of them, such as the greeting with
        // Idle1, is seen just with keepIdle set.
        static const std::set<std::string> idle = {"BreathingIdle", "CatwalkIdleTwistR", "HappyIdle",
                                                   "OffensiveIdle", "WarriorIdle",       "Idle1",
                                                   "idle",          "Idlefoot",          "Idlelookaround"};
        for (size_t i = seenMotions_; i < motions.size(); ++i)
            if (motions[i].path.rfind("player1-5/", 0) == 0 && endsWith(motions[i].path, pathEnd) &&
                (keepIdle || !idle.count(motions[i].state)))
                out.push_back(motions[i]);
        seenMotions_ = motions.size();
        return out;
    }
    std::vector<std::string> states(const std::vector<Motion>& ms) {
        std::vector<std::string> out;
        for (auto& m : ms) out.push_back(m.state);
        return out;
    }

    std::vector<json> requests(const std::string& path) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get(("/__admin/requests?path=" + path).c_str());
        // EXPECT and not ASSERT, because the function returns a value. Without a reply the caller
        // gets an empty list, and the failure is already recorded.
        EXPECT_TRUE(res && res->status == 200);
        return res ? json::parse(res->body)["data"]["requests"].get<std::vector<json>>() : std::vector<json>{};
    }
    // The attribute writes the server received, as "name=value" without the token.
    std::vector<std::string> attributeWrites() {
        std::vector<std::string> out;
        for (auto& r : requests("/api/UpdateAttr"))
            for (auto& f : r["fields"])
                if (f["name"] != "token")
                    out.push_back(f["name"].get<std::string>() + "=" + f["value"].get<std::string>());
        return out;
    }
    // The app's own copy of the health, kept as text. It is an empty string when there is no
    // player data, so a comparison with "0" or "100" fails cleanly instead of crashing.
    std::string localHp() {
        auto* d = pibo::PlayerInfo::Instance()->playerData();
        return d ? d->hp : std::string();
    }
    pibo::WaitInteractMgr& idle() { return *pibo::WaitInteractMgr::Instance(); }
    // The first child of the model is the expression rig, and that rig's first child is its
    // "_normal" figure, the one that falls and gets up. The lookup goes by position, so reordering
    // the children would break it.
    engine::Animator* normalFigure() { return model()->child(0)->child(0)->getComponent<engine::Animator>(); }
    void clearFaults() {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Post("/__admin/fault/clear", "{}", "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }

private:
    // Both cursors count from the start of their record. They begin at zero for each test because
    // the framework builds a new fixture object every time, which matches the records emptied by
    // start().
    size_t seenLines_ = 0;
    size_t seenMotions_ = 0;
};

// ---- the head-tap series -------------------------------------------------------------------

// Checks a mood reaction: a line of one head mood and that mood's motion, numbered within the
// number of the mood's lines, on the figure the mood's face belongs to.
void expectMood(const std::string& line, const std::vector<Motion>& ms, const std::string& modelName) {
    struct M {
        AITalkKey key;
        const char* state;
        const char* figure;
    };
    // The state names are compared with their case, hence the small "happy" beside the capitalised
    // others. Happy is the one mood shown on the "_happy" figure.
    static const M kMoods[] = {{AITalkKey::Head_Angry, "Angry", "_normal"},
                               {AITalkKey::Head_Happy, "happy", "_happy"},
                               {AITalkKey::Head_Sad, "Sad", "_normal"},
                               {AITalkKey::Head_Fear, "Fear", "_normal"}};
    ASSERT_EQ(ms.size(), 1u) << "one motion per reaction";
    const M* mood = nullptr;
    // The loop does not stop at a match, so a line listed under two moods would count for the
    // later one in the table.
    for (auto& m : kMoods)
        if (isLineOf(m.key, line)) mood = &m;
    ASSERT_NE(mood, nullptr) << line << " is no mood line";
    const std::string& state = ms[0].state;
    ASSERT_EQ(state.rfind(mood->state, 0), 0u) << line << " came with " << state;
    // The digits after the mood's name are the motion's number: "Angry2" gives 2. Numbers start at
    // 0, so a mood with three lines allows 0 to 2.
    const int n = std::stoi(state.substr(std::string(mood->state).size()));
    EXPECT_GE(n, 0);
    EXPECT_LT(n, int(pibo::AITalkSheets::Instance()->AITalkMap[mood->key].size())) << state;
    EXPECT_TRUE(endsWith(ms[0].path, modelName + mood->figure)) << ms[0].path;
}

TEST_F(ReactionsTest, FourQuickHeadTapsGreetShowTwoMoodsAndEndAskingWhoHitPibo) {
    start(1);
    ASSERT_EQ(modelName(), "P1");
    auto& ctrl = *pibo::Player_Body_Collider_Controller::Instance();
    // tap() works out the same moment for its press, since the clock does not move in between. The
    // limit of 4 s further down is measured from here, because a later tap would end the series by
    // its age and not by its count.
    const double first = nextTouchTime();
    tap("head");
    auto l = awaitLines();
    ASSERT_EQ(l.size(), 1u);
    // The two greetings differ in motion and figure, so the motion is checked against the line
    // that was picked. Idle1 is on the list of idle states and has to be asked for explicitly.
    if (l[0] == "我在呢") {
        EXPECT_EQ(states(newMotions("P1head/P1_normal", true)), std::vector<std::string>{"Idle1"});
    } else {
        EXPECT_EQ(l[0], "你好啊!");
        EXPECT_EQ(states(newMotions("P1head/P1_happy")), std::vector<std::string>{"hello"});
    }
    newMotions();
    EXPECT_TRUE(model()->child(0)->activeSelf()) << "a head tap shows the expression rig";
    EXPECT_FALSE(model()->child(1)->activeSelf());
    for (int i = 0; i < 2; ++i) {
        tap("head");
        l = awaitLines();
        ASSERT_EQ(l.size(), 1u);
        expectMood(l[0], newMotions(), "P1");
    }
    EXPECT_EQ(ctrl.count, 3);
    tap("head");
    EXPECT_EQ(awaitLines(), std::vector<std::string>{"哎呀谁打我"});
    auto m = newMotions();
    ASSERT_EQ(states(m), std::vector<std::string>{"Sad1"}) << "level 1 never falls over";
    EXPECT_TRUE(endsWith(m[0].path, "P1head/P1_normal"));
    EXPECT_LT(eng->time() - first, 4.0);
    EXPECT_EQ(ctrl.count, 0);

    // The next tap starts a new series with a greeting.
    tap("head");
    l = awaitLines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(l[0] == "我在呢" || l[0] == "你好啊!") << l[0];
}

TEST_F(ReactionsTest, MoodReactionsAlwaysPairALineWithItsMoodsMotionAndFearSaysItsOneLine) {
    start(2);
    ASSERT_EQ(modelName(), "P3");
    // Fifteen quick series of a greeting, two moods and the fourth tap: thirty moods in all, so
    // that each of the four is met with near certainty.
    std::map<AITalkKey, int> seen;
    // If the four moods were equally likely, the chance of missing one in thirty draws would be
    // about 4 × 0.75^30, or 0.0007. Fewer rounds would make the final check fail by chance more
    // often.
    for (int series = 0; series < 15; ++series) {
        tap("head");
        ASSERT_EQ(awaitLines().size(), 1u);
        // Drops the greeting's motion, because expectMood() insists on finding exactly one.
        newMotions();
        for (int i = 0; i < 2; ++i) {
            tap("head");
            auto l = awaitLines();
            ASSERT_EQ(l.size(), 1u);
            auto m = newMotions();
            expectMood(l[0], m, "P3");
            for (AITalkKey k :
                 {AITalkKey::Head_Angry, AITalkKey::Head_Happy, AITalkKey::Head_Sad, AITalkKey::Head_Fear})
                if (isLineOf(k, l[0])) ++seen[k];
            if (l[0] == "别吓我") EXPECT_EQ(states(m), std::vector<std::string>{"Fear0"});
        }
        tap("head");
        EXPECT_EQ(awaitLines(), std::vector<std::string>{"哎呀谁打我"});
        auto m = newMotions("P3head/P3_normal");
        ASSERT_EQ(m.size(), 1u);
        // From the fourth tap on level 2 either motion is accepted, whereas level 1 has to play
        // Sad1.
        EXPECT_TRUE(m[0].state == "Sad1" || m[0].state == "FallingDown") << m[0].state;
    }
    // Entries are created just when a mood is met, so the size is the number of different moods
    // seen.
    EXPECT_EQ(seen.size(), 4u);
}

struct GapCase {
    const char* name;
    double gap;  // from the first head tap to the second
    bool endsSeries;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in
// messages, so it must stay in the same namespace as the type.
void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class HeadTapGapTest : public ReactionsTest, public ::testing::WithParamInterface<GapCase> {};

TEST_P(HeadTapGapTest, ASecondTapFourSecondsOrMoreAfterTheFirstSaysOuchAndTheNextTapGreetsAgain) {
    const GapCase c = GetParam();
    start(1);
    // Both taps are queued at fixed times before the clock moves. Two calls to tap() would add
    // their own waits and blur the gap under test.
    engine::SimulatedFinger finger(eng->input());
    const double down = nextTouchTime();
    finger.tap(part("head"), down);
    finger.tap(part("head"), down + c.gap);
    advanceReplied(down + c.gap - eng->time() + 0.5);
    // The first line is the greeting of the opening tap, the second the reaction under test. The
    // motions hold both reactions as well, which is why the last one is checked below.
    auto l = awaitLines(2);
    ASSERT_EQ(l.size(), 2u);
    auto m = newMotions();
    if (c.endsSeries) {
        EXPECT_EQ(l[1], "哎呀!");
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.back().state, "happy3");
        EXPECT_TRUE(endsWith(m.back().path, "P1head/P1_happy")) << m.back().path;
        EXPECT_EQ(pibo::Player_Body_Collider_Controller::Instance()->count, 0);
        tap("head");
        l = awaitLines();
        ASSERT_EQ(l.size(), 1u);
        EXPECT_TRUE(l[0] == "我在呢" || l[0] == "你好啊!") << l[0];
    } else {
        EXPECT_NE(l[1], "哎呀!");
        EXPECT_TRUE(isLineOf(AITalkKey::Head_Angry, l[1]) || isLineOf(AITalkKey::Head_Happy, l[1]) ||
                    isLineOf(AITalkKey::Head_Sad, l[1]) || isLineOf(AITalkKey::Head_Fear, l[1]))
            << l[1];
        // Both taps were counted, the greeting and the mood, so the series is still open.
        EXPECT_EQ(pibo::Player_Body_Collider_Controller::Instance()->count, 2);
    }
}

// The cases lie on both sides of the 4 s limit, with 50 ms to spare on the late side. The names
// returned by the function become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Gaps, HeadTapGapTest,
                         ::testing::Values(GapCase{"under4s", 3.9, false}, GapCase{"just_over4s", 4.05, true},
                                           GapCase{"at5s", 5.0, true}),
                         [](const ::testing::TestParamInfo<GapCase>& i) { return std::string(i.param.name); });

// ---- the body parts by level ---------------------------------------------------------------

struct PartCase {
    const char* name;
    int level;
    const char* part;              // the collider's part
    const char* model;             // the model shown at the level
    std::optional<AITalkKey> key;  // none: the model has no lines
    const char* state;             // the body state's name before its number
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

class BodyPartTest : public ReactionsTest, public ::testing::WithParamInterface<PartCase> {};

TEST_P(BodyPartTest, ATapOnTheBodyHandOrFootSaysALineOfTheModelsLevelAndPlaysItsBodyState) {
    const PartCase c = GetParam();
    start(c.level);
    ASSERT_EQ(modelName(), c.model);
    tap(c.part);
    EXPECT_TRUE(model()->child(1)->activeSelf()) << "the body rig is shown";
    EXPECT_FALSE(model()->child(0)->activeSelf());
    // Level 1 still switches to the body rig but stays silent. There is no event to wait for, so a
    // second is let pass before checking that nothing was said or played.
    if (!c.key) {
        advanceReplied(1);
        EXPECT_TRUE(newLines().empty());
        EXPECT_TRUE(newMotions().empty());
        return;
    }
    auto l = awaitLines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(isLineOf(*c.key, l[0])) << l[0];
    auto m = newMotions(std::string(c.model) + "body");
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].state.rfind(c.state, 0), 0u) << m[0].state;
    // Takes the number behind the state's name: "Hand3" with "Hand" gives 3. It must be below the
    // number of lines the level has for that part.
    const int n = std::stoi(m[0].state.substr(std::string(c.state).size()));
    EXPECT_GE(n, 0);
    EXPECT_LT(n, int(linesOf(*c.key).size()));
}

INSTANTIATE_TEST_SUITE_P(Parts, BodyPartTest,
                         ::testing::Values(PartCase{"level1_body", 1, "body", "P1", std::nullopt, ""},
                                           PartCase{"level1_foot", 1, "foot", "P1", std::nullopt, ""},
                                           PartCase{"level2_hand", 2, "hand", "P3", AITalkKey::Hand_2, "Hand"},
                                           PartCase{"level3_foot", 3, "foot", "P4", AITalkKey::Foot_3, "Foot"},
                                           PartCase{"level4_body", 4, "body", "P7", AITalkKey::Body_4, "Body"},
                                           PartCase{"level5_hand", 5, "hand", "P9", AITalkKey::Hand_5, "Hand"},
                                           PartCase{"level5_foot", 5, "foot", "P9", AITalkKey::Foot_5, "Foot"}),
                         [](const ::testing::TestParamInfo<PartCase>& i) { return std::string(i.param.name); });

TEST_F(ReactionsTest, EveryTouchReArmsIdleInteractionTwoSecondsAhead) {
    start(2, false);
    ASSERT_FALSE(idle().block);
    ASSERT_FALSE(idle().isInvoking("waitInteract"));
    tap("body");
    auto m = newMotions("P3body");
    ASSERT_EQ(m.size(), 1u);
    // The two seconds run from the moment the touch was recognised, which comes after the finger
    // lifts. The motion's own time stamp marks that moment; the clock after tap() may already be
    // past it.
    const double touched = m[0].t;
    // Advances to a point relative to the touch, so the time tap() has already used is subtracted.
    // The timer is then checked at 1.95 s and again at 2.05 s, on either side of the shot.
    advanceReplied(touched + 1.95 - eng->time());
    EXPECT_TRUE(idle().isInvoking("waitInteract"));
    advanceReplied(0.1);
    EXPECT_FALSE(idle().isInvoking("waitInteract")) << "the shot came 2 s after the touch";
}

// ---- long press, swipes and shake ----------------------------------------------------------

struct GestureCase {
    const char* name;
    int level;
    std::function<void(ReactionsTest&)> act;
    std::vector<std::string> lines;   // one of these is said; empty: nothing is said
    std::string rig;                  // where the motion plays ("" : no motion)
    std::vector<std::string> states;  // one of these plays
};

void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }

// The gesture helpers are protected in the base class; these public wrappers let the free
// functions that build the cases call them.
class GestureTest : public ReactionsTest, public ::testing::WithParamInterface<GestureCase> {
public:
    void doLongPress(const std::string& p) { longPress(p); }
    void doSwipe(Vec2 by) { swipe(by); }
};

TEST_P(GestureTest, EachGestureHasItsMotionAndOneOfItsLines) {
    const GestureCase& c = GetParam();
    start(c.level);
    c.act(*this);
    if (c.lines.empty()) {
        advanceReplied(1);
        EXPECT_TRUE(newLines().empty());
        EXPECT_TRUE(newMotions().empty());
        return;
    }
    auto l = awaitLines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(std::find(c.lines.begin(), c.lines.end(), l[0]), c.lines.end()) << l[0];
    auto m = newMotions(modelName() + c.rig);
    ASSERT_EQ(m.size(), 1u) << c.rig;
    EXPECT_NE(std::find(c.states.begin(), c.states.end(), m[0].state), c.states.end()) << m[0].state;
}

const std::vector<std::string> kDizzy = {"你想干什么呀，我快站不住了。", "哎呀，别闹啦，我会晕的"};
const std::vector<std::string> kShaken = {"你想干什么呀，我快站不住了。", "啊啊啊~要晕要晕~快停下来！"};
const std::vector<std::string> kSwipedAside = {"哎吆，干什么", "玩呢么", "好玩么"};
const std::vector<std::string> kSwipedUp = {"哎呀，干什么", "玩呢么", "好玩么"};

auto pressOn(const char* p) {
    // The cast down is valid because the test body passes itself, a GestureTest, to act. Calling
    // the function with another kind of ReactionsTest would be undefined behaviour.
    return [p](ReactionsTest& t) { static_cast<GestureTest&>(t).doLongPress(p); };
}
// Takes gesture units and turns them into pixels: 1.3 units are 520 pixels.
auto swipeBy(float x, float y) {
    return [x, y](ReactionsTest& t) { static_cast<GestureTest&>(t).doSwipe({x * kUnit, y * kUnit}); };
}
// Hands the shake straight to the touch manager, without a finger. The clock does not move here,
// so the test's own wait gives the reaction its time.
void shake(ReactionsTest&) { pibo::TouchManager::Instance()->advancedInput(pibo::AdvInputType::SHAKE); }

INSTANTIATE_TEST_SUITE_P(
    Gestures, GestureTest,
    ::testing::Values(
        GestureCase{"press_head", 1, pressOn("head"), kDizzy, "head/P1_normal", {"DizzyIdle"}},
        GestureCase{"press_hand", 3, pressOn("hand"), {"握握手，我们就是好朋友"}, "body", {"ShakingHands"}},
        GestureCase{"press_body", 3, pressOn("body"), {}, "", {}},
        GestureCase{"press_foot", 3, pressOn("foot"), {}, "", {}},
        GestureCase{"swipe_left_level1", 1, swipeBy(-1.3f, 0), kSwipedAside, "head/P1_normal", {"Idle3"}},
        GestureCase{"swipe_right_level3", 3, swipeBy(1.3f, 0), kSwipedAside, "body", {"SoccerTackle", "SweepFall"}},
        GestureCase{"swipe_up_level1", 1, swipeBy(0, 1.3f), kSwipedUp, "head/P1_happy", {"hello"}},
        GestureCase{
            "swipe_up_level4", 4, swipeBy(0, 1.3f), kSwipedUp, "body", {"Jump", "FlyingKick", "InsideCrescentKick"}},
        GestureCase{"swipe_down", 3, swipeBy(0, -1.3f), {}, "", {}},
        GestureCase{"shake", 2, shake, kShaken, "head/P3_normal", {"DizzyIdle"}}),
    [](const ::testing::TestParamInfo<GestureCase>& i) { return std::string(i.param.name); });

TEST_F(ReactionsTest, AShakeMakesPiboDizzyForSevenSeconds) {
    start(1);
    advanceReplied(8);  // the start-up greeting's motion is over
    newMotions();
    pibo::TouchManager::Instance()->advancedInput(pibo::AdvInputType::SHAKE);
    const double at = eng->time();
    auto m = newMotions("P1head/P1_normal");
    ASSERT_EQ(states(m), std::vector<std::string>{"DizzyIdle"});
    advanceReplied(8);
    std::optional<double> back;
    // Looks through the full record, not just the new motions, for the first one on this figure
    // after the shake. The strict comparison leaves out DizzyIdle itself, which carries the same
    // time stamp as the shake.
    for (auto& x : motions)
        if (x.t > at && endsWith(x.path, "P1head/P1_normal") && !back) back = x.t;
    ASSERT_TRUE(back) << [&] {
        std::string all;
        for (auto& x : motions) all += std::to_string(x.t) + " " + x.path + " " + x.state + "\n";
        return all;
    }();
    // The tolerance is one and a half frames at 60 frames per second, or 25 ms, since a timer can
    // fire only on a frame.
    EXPECT_NEAR(*back - at, 7.0, 1.5 / 60);
}

// ---- the tap-down and the awakening --------------------------------------------------------

const char* kConTapLines[] = {"嗨，小朋友，终于等到你了",       "小朋友，有什么需要帮助吗？",
                              "小朋友，你有烦恼需要挖一挖吗？", "小朋友，不要调皮咯，我会生气的",
                              "再这样我就不跟你玩了",           "哼，我不理你了",
                              "芭比Q了，小P能量即将消失"};
const char* kForgiven = "好的，我原谅你了，知错就改就是好孩子，我们以后还是好朋友哦";

TEST_F(ReactionsTest, TheEighthTripleTapLaysPiboDownAndTheAwakeningStandsItUpWithFullHealth) {
    start(2, false);
    // The expected motions for counts 1 to 7, in step with kConTapLines. The first plays on the
    // happy figure and the others on the normal one, hence the switch of path in the loop.
    const char* kLevel2to5[] = {"happy1", "Angry1", "Angry1", "Angry2", "Angry3", "Angry4", "Sad1"};
    for (int c = 1; c <= 7; ++c) {
        tripleTap();
        EXPECT_EQ(awaitLines(), std::vector<std::string>{kConTapLines[c - 1]}) << "triple tap " << c;
        auto m = newMotions(c == 1 ? "P3head/P3_happy" : "P3head/P3_normal");
        ASSERT_FALSE(m.empty()) << "triple tap " << c;
        EXPECT_EQ(m[0].state, kLevel2to5[c - 1]) << "triple tap " << c;
    }
    EXPECT_TRUE(attributeWrites().empty());
    EXPECT_EQ(localHp(), "100");

    tripleTap();
    EXPECT_EQ(awaitLines(), std::vector<std::string>{pibo::Player_Body_Collider_Controller::kFallDownTalk});
    auto m = newMotions("P3head/P3_normal");
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].state, "SweepFall") << "the row's own motion is not played";
    // The local copy changes when the server has replied, so this waits for it before reading the
    // writes.
    ASSERT_TRUE(runUntilReplied([&] { return localHp() == "0"; }));
    EXPECT_EQ(attributeWrites(), std::vector<std::string>{"hp=0"});
    EXPECT_TRUE(idle().block);
    EXPECT_FALSE(idle().isInvoking("waitInteract"));

    // The popup's delay counts from the fall, so the motion's time stamp is the base. The checks
    // at 4.45 s and 4.55 s enclose the expected 4.5 s.
    const double fell = m[0].t;
    advanceReplied(fell + 4.45 - eng->time());
    EXPECT_FALSE(awakening().isShowing());
    advanceReplied(0.1);
    EXPECT_TRUE(awakening().isShowing()) << "the awakening comes 4.5 s after the fall";
    EXPECT_EQ(awaitLines(), std::vector<std::string>{pibo::AwakeningCtrl::kDefaultTalk});
    EXPECT_EQ(normalFigure()->currentState(), "SweepFall");
    EXPECT_NEAR(normalFigure()->normalizedTime(), 1.0f, 0.06f) << "set to its end when the popup comes";
    // The sad motion of the seventh triple tap runs longer than that; Pibo still stays lying.
    advanceReplied(8);
    EXPECT_EQ(normalFigure()->currentState(), "SweepFall");

    // Touches while Pibo lies do not wake idle interaction.
    tap("body");
    EXPECT_FALSE(idle().isInvoking("waitInteract"));

    wake();
    EXPECT_FALSE(awakening().isShowing());
    // Idle interaction is given back at once (its shot may fire while the health write is on the wire).
    EXPECT_FALSE(idle().block);
    EXPECT_TRUE(idle().isInvoking("waitInteract"));
    EXPECT_TRUE(logs->contains("onAwaken>>>>>"));
    // The tap on the lying Pibo may have left lines of its own that nobody took, so only the last
    // line is compared.
    EXPECT_EQ(awaitLines().back(), kForgiven);
    m = newMotions("P3head/P3_normal");
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().state, "KipUp");
    ASSERT_TRUE(runUntil([&] { return localHp() == "100"; }));
    EXPECT_EQ(attributeWrites(), (std::vector<std::string>{"hp=0", "hp=100"}));
}

TEST_F(ReactionsTest, ANinthTripleTapBeforeTheAwakeningDoesNotMakePiboFallAgain) {
    start(2, false);
    // No lines are taken between the taps; awaitLines(8) collects them all at once, and its last
    // one has to be the fall.
    for (int c = 1; c <= 8; ++c) tripleTap();
    EXPECT_EQ(awaitLines(8).back(), pibo::Player_Body_Collider_Controller::kFallDownTalk);
    newMotions();
    tripleTap();  // within the 4.5 s before the popup
    EXPECT_TRUE(newMotions("P3head/P3_normal").empty()) << "no second fall";
    advanceReplied(6);
    ASSERT_TRUE(awakening().isShowing());
    // Counts over the whole run, not just the new lines, to show that the fall and the popup each
    // spoke exactly once despite the extra triple tap.
    auto lines = said();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), pibo::Player_Body_Collider_Controller::kFallDownTalk), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), pibo::AwakeningCtrl::kDefaultTalk), 1);
    EXPECT_EQ(attributeWrites(), std::vector<std::string>{"hp=0"});
    wake();
    ASSERT_TRUE(runUntil([&] { return localHp() == "100"; }));
    EXPECT_EQ(attributeWrites(), (std::vector<std::string>{"hp=0", "hp=100"}));
}

TEST_F(ReactionsTest, ATripleTapTenSecondsAfterTheLastStartsTheSeriesAgain) {
    start(1);
    for (int c = 1; c <= 7; ++c) tripleTap();
    EXPECT_EQ(awaitLines(7).back(), kConTapLines[6]);
    // Without this pause the next triple tap would be the eighth of the series and lay Pibo down.
    // The checks at the end make sure that neither a health write nor the popup follows.
    advanceReplied(10.1);
    tripleTap();
    EXPECT_EQ(awaitLines(), std::vector<std::string>{kConTapLines[0]});
    auto m = newMotions("P1head/P1_happy");
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].state, "Happy1") << "level 1's own first motion";
    advanceReplied(1);
    EXPECT_TRUE(attributeWrites().empty());
    EXPECT_FALSE(awakening().isShowing());
}

// Calls the lookup directly, without loading a scene. The part after the dash is the state to
// play. The last rows pin the fallbacks: on levels 2 and 3 the counts 0 and 9 give "blink-Angry1",
// and level 6 gives "angry-Angry2" for both counts tried.
TEST_F(ReactionsTest, ConTapMotionsByLevelAndCount) {
    using C = pibo::Player_Body_Collider_Controller;
    struct Row {
        int level, count;
        const char* motion;
    };
    const Row rows[] = {{1, 1, "happy-Happy1"},      {1, 2, "blink-Angry2"},      {1, 4, "angry-Angry1"},
                        {1, 7, "sad-Sad1"},          {1, 8, "angry-FallingDown"}, {2, 1, "happy-happy1"},
                        {3, 3, "blink-Angry1"},      {4, 5, "angry-Angry3"},      {5, 6, "angry-Angry4"},
                        {5, 8, "angry-FallingDown"}, {2, 0, "blink-Angry1"},      {3, 9, "blink-Angry1"},
                        {6, 1, "angry-Angry2"},      {6, 8, "angry-Angry2"}};
    for (auto& r : rows) EXPECT_EQ(C::getConTapAnim(r.level, r.count), r.motion) << r.level << "/" << r.count;
}

// ---- the backend's faults -------------------------------------------------------------------

class TapDownFaultTest : public ReactionsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TapDownFaultTest, AFailedHealthWriteLeavesTheLocalHealthButPiboFallsAndAwakensAllTheSame) {
    const std::string kind = GetParam();
    start(3);
    for (int c = 1; c <= 7; ++c) tripleTap();
    awaitLines(7);
    // The HTTP client tries again on a fresh connection when a kept-alive one dies: every
    // connection it may try is dropped.
    fault("/api/UpdateAttr", kind, kind == "drop" ? 8 : 1, kind == "stall" ? 4000 : 0);
    if (kind == "stall") stalledPath = "/api/UpdateAttr";
    tripleTap();
    const double down = eng->time();
    EXPECT_EQ(awaitLines(), std::vector<std::string>{pibo::Player_Body_Collider_Controller::kFallDownTalk});
    EXPECT_TRUE(idle().block);
    // The clock was read shortly after the fall, once the triple tap had been recognised, so 4.6 s
    // from there is past the popup's 4.5 s.
    advanceReplied(down + 4.6 - eng->time());
    EXPECT_TRUE(awakening().isShowing());
    EXPECT_EQ(normalFigure()->currentState(), "SweepFall");
    advanceReplied(2);
    EXPECT_EQ(localHp(), "100") << "no reply, no change of the local copy";
    EXPECT_EQ(newLines(), std::vector<std::string>{pibo::AwakeningCtrl::kDefaultTalk});

    // The faults go before the button is pressed, because getting up writes the health again and
    // this time the write has to arrive.
    clearFaults();
    wake();
    EXPECT_EQ(awaitLines().back(), kForgiven);
    // The local health is 100 all along here and cannot show that the write went out, so the
    // server's record is watched instead. Looking at the last entry alone keeps the check
    // independent of whether the failed hp=0 write was recorded.
    EXPECT_TRUE(runUntil([&] { return !attributeWrites().empty() && attributeWrites().back() == "hp=100"; }));
    advanceReplied(0.5);
    EXPECT_EQ(localHp(), "100");
    EXPECT_FALSE(idle().block);
}

INSTANTIATE_TEST_SUITE_P(Faults, TapDownFaultTest, ::testing::Values("garbage", "http500", "stall", "drop"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
