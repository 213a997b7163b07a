// Homework, reading and exercise with its light show, and stories with their spectrum bars, in
// the main scene against pibo-server on loopback: started by the idle interaction's replies, on
// the virtual clock.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <set>

#include "app/character/BodyPartCollider.h"
#include "app/conversation/AIUIManager.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/MusicManeger.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/DoHomeworkCtrl.h"
#include "app/routine/LampCtrl.h"
#include "app/routine/ListenStoryCtrl.h"
#include "app/routine/ReadBookCtrl.h"
#include "app/routine/TakeExerciseCtrl.h"
#include "app/routine/TakeExerciseFWCtrl.h"
#include "app/routine/TakeExerciseLightCtrl.h"
#include "app/routine/TakeExerciseMusVisCtrl.h"
#include "app/routine/TimedActivityCtrl.h"
#include "app/routine/Visualizer.h"
#include "app/routine/WaitInteractCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Camera.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/audio/AudioSpectrumAnalyzer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/input/SimulatedFinger.h"
#include "engine/log/EventLog.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "tests/support/MotionRecorder.h"
#include "tests/support/StartupFixture.h"

using namespace pibo;
using nlohmann::json;

namespace {

// Accounts and queued replies all go to the server under this one mobile, so the idle request of
// the child signed in here is the one that receives a queued activity.
const char* kDemo = "13800000000";
// One frame of the virtual clock. Time checks below allow one or two of these, because an event
// can only be seen on a tick.
constexpr double kStep = 1.0 / 60;

// ---- the budget and the shuffle ------------------------------------------------------------

TEST(ActivityBudgetTest, TheStepThatReachesOneHundredSecondsIsTheLast) {
    // In the first case each pair adds 13, so seven pairs make 91 and the 9 at index 14 gives 100.
    // In the last, a turn of four adds 31.0175; three turns make 93.0525, and the 12.6835 at index
    // 12 takes the sum to 105.736.
    struct Case {
        std::vector<double> steps;
        size_t last;  // index of the step after which the activity ends
    } cases[] = {
        {{9, 4, 9, 4, 9, 4, 9, 4, 9, 4, 9, 4, 9, 4, 9, 4}, 14},  // the fifteenth step brings exactly 100
        {{99.9, 0.1, 5}, 1},
        {{100}, 0},
        {{12.6835, 6.501, 3, 8.833, 12.6835, 6.501, 3, 8.833, 12.6835, 6.501, 3, 8.833, 12.6835, 6.501}, 12},
    };
    for (const auto& c : cases) {
        double sum = 0;
        // Starts one past the last index, so a budget that is never reported as spent cannot match
        // an expected step.
        size_t last = c.steps.size();
        for (size_t i = 0; i < c.steps.size(); ++i)
            if (TimedActivityCtrl::addToBudget(sum, c.steps[i])) {
                // The loop has to stop here: a later step would also find the budget spent and
                // overwrite the index of the first one that did.
                last = i;
                break;
            }
        EXPECT_EQ(last, c.last) << ::testing::PrintToString(c.steps);
        EXPECT_GE(sum, 100);
    }
}

// Every order of three entries is equally likely, the one it started with included.
TEST(ActivityBudgetTest, TheShuffleGivesEveryOrderAlike) {
    // The fixed seed makes every run draw the same numbers, so the counts below do not vary from
    // run to run.
    std::mt19937 rng(7);
    std::map<std::vector<int>, int> seen;
    const int runs = 60000;
    for (int r = 0; r < runs; ++r) {
        // Each run shuffles the same starting order. Shuffling the previous result again would
        // blend the orders together and hide a bias.
        std::vector<int> v = {0, 1, 2};
        TimedActivityCtrl::shuffle(v, rng);
        ++seen[v];
    }
    ASSERT_EQ(seen.size(), 6u);
    // The even share is 60000 / 6 = 10000, give or take 1000. Chance alone moves a count by about
    // 90, while a shuffle that swaps every entry with any of the three gives orders of 4/27 and
    // 5/27, about 8889 and 11111, which fall outside.
    for (auto& [order, n] : seen) EXPECT_NEAR(n, runs / 6, runs / 60) << ::testing::PrintToString(order);
    // The smallest lists: one entry has to stay as it is, and for the empty list it is enough that
    // the call returns.
    std::vector<std::string> one = {"x"}, none;
    TimedActivityCtrl::shuffle(one, rng);
    TimedActivityCtrl::shuffle(none, rng);
    EXPECT_EQ(one, std::vector<std::string>{"x"});
}

// ---- in the main scene ---------------------------------------------------------------------

class ActivityTest : public StartupFixture {
protected:
    using Motion = pibo::test::MotionRecorder::Motion;
    pibo::test::MotionRecorder motions;
    // The time and the whole record of each line said, oldest first; the tests read the text and
    // the reply-frame flag from the record.
    std::vector<std::pair<double, json>> said;
    // Virtual times at which idle requests were sent, not when they were answered. An empty list
    // means the idle interaction has not asked since the last clear.
    std::vector<double> requests;

    // The base set-up runs first, then the listeners go on, so that lines and requests are
    // collected from the start-up onwards. startAt throws away what the start-up itself produced.
    void SetUp() override {
        StartupFixture::SetUp();
        motions.attach(*eng);
        eng->events().onRecord = [this](const engine::Json& rec) {
            if (rec.value("kind", "") == "say") said.emplace_back(rec.value("t", 0.0), rec);
        };
        eng->http().onSend = [this](const engine::HttpRequest& r) {
            if (r.url().find("/apinew/WaitInteract") != std::string::npos) requests.push_back(eng->time());
        };
    }
    // Leaves a reply on the server for a later idle request. Replies queued one after the other
    // are meant for successive requests, so the order of the calls matters.
    void queue(int type, const json& details) {
        admin("interact", {{"mobile", kDemo}, {"type", type}, {"details", details}});
    }

    // The main scene of a child at `level` who has had the guide and signed in today, quiet.
    void startAt(int level) {
        // The account is prepared before the scene loads and the token goes out, because the level
        // decides which model and props the main scene uses.
        admin("account", {{"mobile", kDemo}, {"level", level}, {"signedInToday", true}, {"guide", {{"main", "1"}}}});
        eng->scenes().loadScene("LoadScene");
        sendToken();
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
        ASSERT_TRUE(runUntil([&] { return logs->contains("InitIE>>> D: the greeting has finished"); }));
        // The greeting can be over before the account's level is known, so the level is waited for
        // separately, with a null check for the time before the instance exists.
        ASSERT_TRUE(runUntil([&] { return UserFirstInfo::Instance() && UserFirstInfo::Instance()->level == level; }));
        ASSERT_TRUE(runUntil([&] { return idle().isInvoking("waitInteract"); }));
        // Waiting until the timer is armed and only then cancelling it matters: cancelled earlier,
        // it would be armed afterwards and send a request in the middle of a test.
        idle().cancelWaitInteractFun();
        advanceReplied(3);  // the greeting's line is said once its synthesis is in
        // Leaves the three records empty, so that index 0 in a test means the first event after
        // the start-up.
        motions.clear();
        said.clear();
        requests.clear();
    }
    // Queues the reply and lets the idle timer fire; returns once the activity is on.
    void startActivity(int type, const json& details, const std::function<bool()>& on) {
        // The reply must be on the server before the timer is started, or the request could go out
        // and find nothing queued.
        queue(type, details);
        idle().askToInvokeWaitInteract(0);
        ASSERT_TRUE(runUntilReplied(on));
        // Drops the request that fetched this activity. The next entry is then the one sent after
        // the activity, which expectRearmedAt relies on.
        requests.clear();
    }
    void advance(double seconds) {
        // Adding a half rounds to the nearest whole number of ticks, so a product that lands just
        // under an integer does not lose a frame. advance(kStep) gives int(1.5), one tick; less
        // than half a frame gives none.
        for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i) eng->tick(kStep);
    }
    // Looked up on every call instead of being kept, so that after a reload the tests talk to the
    // current instance. It may only be used once the main scene has created one.
    WaitInteractMgr& idle() { return *WaitInteractMgr::Instance(); }
    engine::GameObject* obj(const std::string& path) const { return eng->scenes().find(path); }
    // A path that finds no object counts as not shown, just like an inactive object or one under
    // an inactive parent. This matters for the story panel, whose path changes when it moves to
    // another canvas.
    bool shown(const std::string& path) const {
        auto* o = obj(path);
        return o && o->activeInHierarchy();
    }
    std::string status() const {
        auto* t = obj("MainCanvas/ActivityUI/statedisplay/Text");
        return t ? t->getComponent<engine::Text>()->text() : "";
    }
    bool hudShown() const { return shown("MainCanvas/HUD/EnergonCtrl"); }
    std::vector<Motion> motionsOn(const std::string& path, const std::set<std::string>& states) const {
        return motions.on(path, states);
    }
    // The activity ended at `end`; the idle interaction asks again 7 to 9 s later.
    void expectRearmedAt(double end) {
        // Takes the first entry of requests, so the list must hold nothing from before the end of
        // the activity. The window is a frame wider below and two frames wider above, for the
        // ticks on which the end and the request are noticed.
        ASSERT_TRUE(runUntil([&] { return !requests.empty(); }, 30));
        EXPECT_GE(requests[0] - end, 7 - kStep);
        EXPECT_LE(requests[0] - end, 9 + 2 * kStep);
    }
};

TEST_F(ActivityTest, HomeworkAtLevelOneLoopsItsTwoMotionsUntilTheBudgetIsSpent) {
    startAt(1);
    const double start0 = eng->time();
    startActivity(1, {{"condition", "1_2"}, {"text", "我们来写作业吧"}},
                  [&] { return engine::alive(idle().doHomeworkCtrl)->running(); });
    const double start = eng->time();
    // The idle wait is at most 9 s; the rest is room for the request and its reply.
    EXPECT_LT(start - start0, 9.5);
    // At once: the status label, the props, Pibo at its desk; the line with the reply frame as
    // soon as its synthesis is in.
    ASSERT_TRUE(runUntilReplied([&] { return !said.empty(); }));
    EXPECT_EQ(said[0].second.value("text", ""), "我们来写作业吧");
    EXPECT_TRUE(said[0].second.value("frame", false));
    EXPECT_TRUE(shown("MainCanvas/ActivityUI/statedisplay"));
    EXPECT_EQ(status(), "做作业中");
    EXPECT_FALSE(hudShown());
    EXPECT_TRUE(shown("Activities/HomeworkObj/screenObj"));
    EXPECT_EQ(obj("Activities/HomeworkObj/screenObj")->transform.localPosition, (engine::Vec3{0.44f, 0.2f, 0}));
    // At level one the stool is not used: it is scaled to nothing instead of being checked as
    // inactive.
    EXPECT_EQ(obj("Activities/HomeworkObj/stool")->transform.localScale, (engine::Vec3{0, 0, 0}));
    EXPECT_EQ(obj("player1-5/P1")->transform.localPosition, (engine::Vec3{-0.38f, 0, 0}));
    EXPECT_EQ(obj("player1-5/P1")->transform.localEulerAngles, (engine::Vec3{0, 45, 0}));
    EXPECT_TRUE(WaitInteractMgr::Instance()->doingHomework());

    ASSERT_TRUE(runUntil([&] { return logs->contains("DoHomeworkCtrl>>>写作业完成"); }, 60));
    const double end = eng->time();
    // The steps alternate "Idle2" (a whole 5 to 9 s) and "hello" (2 to 4 s); the activity ends
    // when the step that brought the sum to 100 s or more has run out.
    auto steps = motionsOn("player1-5/P1/P1head/P1_normal", {"Idle2"});
    // The two motions play on different rigs, the normal and the happy face, so they come as two
    // lists and have to be merged by time before their alternation can be checked.
    for (auto& m : motionsOn("player1-5/P1/P1head/P1_happy", {"hello"})) steps.push_back(m);
    std::sort(steps.begin(), steps.end(), [](auto& a, auto& b) { return a.t < b.t; });
    ASSERT_GE(steps.size(), 2u);
    EXPECT_NEAR(steps[0].t, start, kStep);
    double sum = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].state, i % 2 ? "hello" : "Idle2") << i;
        // A motion has no recorded end. It lasts until the next one starts, and the last one until
        // the completion is logged.
        const double next = i + 1 < steps.size() ? steps[i + 1].t : end;
        // Step lengths are whole seconds, so rounding recovers the drawn length from the measured
        // one. The line after it makes sure that the measurement was close to a whole number.
        const double d = std::round(next - steps[i].t);
        EXPECT_NEAR(next - steps[i].t, d, 2 * kStep) << i;
        if (i % 2 == 0)
            EXPECT_TRUE(d >= 5 && d <= 9) << i << ": " << d;
        else
            EXPECT_TRUE(d >= 2 && d <= 4) << i << ": " << d;
        // Each step but the last must leave the sum under 100, and after the loop the sum must
        // have reached it. With pairs of 7 to 13 s this gives between 15 and 29 steps and a total
        // of 100 to 108 s.
        if (i + 1 < steps.size()) EXPECT_LT(sum + d, 100) << "a step after the budget was spent";
        sum += d;
    }
    EXPECT_GE(sum, 100);
    // Restored: props gone, Pibo back at rest, the label hidden, the HUD back.
    EXPECT_FALSE(shown("Activities/HomeworkObj"));
    EXPECT_EQ(obj("player1-5/P1")->transform.localPosition, (engine::Vec3{0, 0, 0}));
    EXPECT_EQ(obj("player1-5/P1")->transform.localEulerAngles, (engine::Vec3{0, 0, 0}));
    EXPECT_FALSE(shown("MainCanvas/ActivityUI/statedisplay"));
    EXPECT_TRUE(hudShown());
    EXPECT_FALSE(WaitInteractMgr::Instance()->doingHomework());
    expectRearmedAt(end);
}

TEST_F(ActivityTest, HomeworkFromLevelTwoTypesWithTheKeyboardSoundAndANewReplyStartsItAgain) {
    startAt(2);
    startActivity(1, {{"condition", "1_2"}, {"text", "作业时间到"}}, [&] { return idle().doingHomework(); });
    auto* keyboard = engine::alive(MusicManeger::Instance()->keyboardSound);
    EXPECT_TRUE(keyboard->isPlaying());
    // Typing is played by the body rig, so the head rig with the faces is switched off. Level two
    // uses the model P3.
    EXPECT_TRUE(obj("player1-5/P3/P3body")->activeSelf());
    EXPECT_FALSE(obj("player1-5/P3/P3head")->activeSelf());
    // A single start of the motion serves the whole activity, unlike level one, where a new motion
    // begins with each step.
    EXPECT_EQ(motionsOn("player1-5/P3/P3body", {"typing"}).size(), 1u);
    EXPECT_EQ(obj("Activities/HomeworkObj/keyboard")->transform.localScale, (engine::Vec3{0.03f, 0.03f, 0.013f}));
    // Only x moves to the desk. This model rests at a height of 1, and the check after completion
    // expects x back at 0 with the height unchanged.
    EXPECT_EQ(obj("player1-5/P3")->transform.localPosition, (engine::Vec3{-0.38f, 1, 0}));
    // A second homework reply while it runs: the first is stopped, the new one says its line.
    advance(30);
    // Without this, said[0] would still be the line of the first homework.
    said.clear();
    // The reply is handed over directly, without the timer or the server, since a running activity
    // keeps the idle timer from asking.
    idle().interact(
        json{{"code", 200}, {"data", {{"type", 1}, {"details", {{"condition", "1_2"}, {"text", "再写一会儿"}}}}}});
    const double restarted = eng->time();
    ASSERT_TRUE(runUntilReplied([&] { return !said.empty(); }));
    EXPECT_EQ(said[0].second.value("text", ""), "再写一会儿");
    ASSERT_TRUE(runUntil([&] { return logs->contains("DoHomeworkCtrl>>>写作业完成"); }, 60));
    // The second homework gets a whole budget of its own. If the 30 s already spent were carried
    // over, or the first run were still going, the completion would be logged about 70 s after the
    // restart.
    EXPECT_NEAR(eng->time() - restarted, 100, 2 * kStep);
    EXPECT_FALSE(keyboard->isPlaying());
    EXPECT_EQ(obj("player1-5/P3")->transform.localPosition, (engine::Vec3{0, 1, 0}));
}

TEST_F(ActivityTest, AfterALevelUpTheNextHomeworkMovesTheNewModel) {
    startAt(2);
    startActivity(1, {{"condition", "1_2"}, {"text", "作业时间到"}}, [&] { return idle().doingHomework(); });
    ASSERT_FALSE(motionsOn("player1-5/P3/P3body", {"typing"}).empty());
    idle().stopHomework();
    // The timer is cancelled so that the one startActivity arms is the only one that can fetch the
    // next reply.
    idle().cancelWaitInteractFun();
    // Written straight into the client's data, without a reload, so the homework control has to
    // look up the model again when it starts.
    UserFirstInfo::Instance()->level = 3;  // as a level-up leaves it
    // The typing of the old model from the first homework must be forgotten, or the last check
    // would find it.
    motions.clear();
    startActivity(1, {{"condition", "1_2"}, {"text", "再写一会儿"}}, [&] { return idle().doingHomework(); });
    EXPECT_FALSE(motionsOn("player1-5/P4/P4body", {"typing"}).empty());
    EXPECT_TRUE(motionsOn("player1-5/P3/P3body", {"typing"}).empty()) << "not the hidden old model";
}

TEST_F(ActivityTest, ReadingAtLevelThreeEndsWithPropsAndLabelGoneButThePoseKept) {
    startAt(3);
    startActivity(1, {{"condition", "1_3"}, {"text", "我们来看书吧"}}, [&] { return idle().readingBook(); });
    EXPECT_EQ(status(), "看书中");
    EXPECT_TRUE(obj("player1-5/P4/P4head")->activeSelf());
    EXPECT_FALSE(obj("player1-5/P4/P4body")->activeSelf());
    // Reading plays on the normal face rig under the head, which is why the head is on and the
    // body off here, the reverse of typing.
    EXPECT_EQ(motionsOn("player1-5/P4/P4head/P4_normal", {"MaleSittingPose"}).size(), 1u);
    EXPECT_EQ(obj("Activities/ReadBookObj/Set")->transform.localScale, (engine::Vec3{0.7f, 0.4f, 0.7f}));
    EXPECT_EQ(obj("Activities/ReadBookObj/Set")->transform.localEulerAngles, (engine::Vec3{8, 0, 0}));
    EXPECT_EQ(obj("Activities/ReadBookObj/stool")->transform.localScale, (engine::Vec3{0.3f, 0.3f, 0.3f}));
    const double start = eng->time();
    ASSERT_TRUE(runUntil([&] { return logs->contains("ReadBookCtrl>>>看书完成"); }, 60));
    EXPECT_NEAR(eng->time() - start, 100, 2 * kStep);
    EXPECT_FALSE(shown("Activities/ReadBookObj"));
    EXPECT_FALSE(shown("MainCanvas/ActivityUI/statedisplay"));
    EXPECT_TRUE(hudShown());
    // Completion does not stand Pibo up: the seated expression rig is still the one shown.
    EXPECT_TRUE(obj("player1-5/P4/P4head")->activeSelf());
    EXPECT_FALSE(obj("player1-5/P4/P4body")->activeSelf());
    // No tick has run since the completion was seen, so the current time is still the end of the
    // activity.
    expectRearmedAt(eng->time());
}

TEST_F(ActivityTest, ExerciseAtLevelFiveShufflesItsMotionsAndLinesAndTheLightsFollowTheBeats) {
    startAt(5);
    auto* music = MusicManeger::Instance();
    auto* exerciseMusic = engine::alive(music->takeExerciseMusic);
    auto* bgm = engine::alive(music->sourceMusic);
    // The weak pointer is locked only for this expression, so the raw pointer owns nothing and is
    // good only while the scene keeps the control alive.
    auto* vis = engine::alive(idle().takeExerciseCtrl)->takeExerciseMusVisCtrl.lock().get();
    auto* analyzer = engine::alive(vis->visualizer);
    ASSERT_TRUE(analyzer);
    // The expected beats are worked out from this source's clip further down, so the analyser has
    // to be listening to it.
    ASSERT_EQ(engine::alive(analyzer->sources.at(0)), exerciseMusic) << "the visualiser's first source";
    // The analyser's counter runs on from earlier sounds, so only its growth during the exercise
    // is compared.
    int beatsAtStart = analyzer->beatsRaised();

    // Lamp colours and light pulses seen right after each beat.
    int lit = 0, pulses = 0;
    int lastCount = 0;
    const engine::Color rest{0.1058824f, 0.1058824f, 0.1058824f, 1};
    auto onTick = eng->addTickHook(engine::TickPhase::Tweens, [&](double) {
        // A beat's lamps stay lit for many frames. Sampling only on ticks where the count has
        // changed adds each beat once.
        if (vis->count == lastCount) return;
        lastCount = vis->count;
        // The flag adds 0 or 1, so with six lamps in each row one beat adds at most 12.
        for (auto& w : vis->upLamps) lit += engine::alive(w)->active;
        for (auto& w : vis->downLamps) lit += engine::alive(w)->active;
        pulses += engine::alive(vis->lightCtrl)->active;
    });

    // The text of the reply means that it will not be spoken. Exercise has its own lines, and the
    // check on the first line said would fail if this one came out.
    startActivity(1, {{"condition", "1_1"}, {"text", "不会说出来"}}, [&] { return idle().exercising(); });
    const double start = eng->time();
    EXPECT_TRUE(exerciseMusic->isPlaying());
    EXPECT_EQ(exerciseMusic->clip()->name().rfind("exercise_", 0), 0u);
    EXPECT_TRUE(bgm->isPaused());
    // Every line Pibo says turns the background music back on; the exercise keeps it off.
    bool bgmHeard = false;
    // Looks on every tick, since music that came back for a few frames would go unnoticed by
    // checks before and after. Ticks after the exercise are left out, as the background music may
    // play again then.
    auto bgmHook = eng->addTickHook(engine::TickPhase::Tweens,
                                    [&](double) { bgmHeard |= idle().exercising() && bgm->isPlaying(); });
    EXPECT_EQ(status(), "锻炼中");
    EXPECT_TRUE(shown("Activities/TakeExerciseObj"));
    // Kept now, while the music is playing, because its beats and length are needed after the
    // exercise has stopped the source.
    auto clip = exerciseMusic->clip();

    // The clock stands still while a line's synthesis is on the wire, so no line is cut short.
    ASSERT_TRUE(runUntilReplied([&] { return logs->contains("TakeExerciseCtrl>>>锻炼完成"); }, 90));
    const double end = eng->time();
    // The hooks refer to local variables of this test, so they must be removed before it returns,
    // and the counts should cover the exercise only.
    eng->removeTickHook(onTick);
    eng->removeTickHook(bgmHook);
    EXPECT_FALSE(bgmHeard);

    // Motions: each turn through the four entries is a fresh order of all four, each lasting its
    // own time, until the sum first reaches 100 s.
    const std::map<std::string, double> durs = {{"Hand1", 12.6835}, {"Foot1", 6.501}, {"Foot3", 3}, {"Foot4", 8.833}};
    auto steps = motionsOn("player1-5/P9/P9body", {"Hand1", "Foot1", "Foot3", "Foot4"});
    ASSERT_GE(steps.size(), 12u);
    EXPECT_NEAR(steps[0].t, start, kStep);
    double sum = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const double d = durs.at(steps[i].state);
        const double next = i + 1 < steps.size() ? steps[i + 1].t : end;
        EXPECT_NEAR(next - steps[i].t, d, 2 * kStep) << i;
        if (i + 1 < steps.size()) EXPECT_LT(sum + d, 100) << i;
        sum += d;
    }
    EXPECT_GE(sum, 100);
    // Each step may run over by up to a frame before its end is noticed, so the allowance grows
    // with the number of steps.
    EXPECT_NEAR(end - start, sum, double(steps.size()) * kStep);
    // Only complete turns are compared. The budget cuts the last one short, and its one or two
    // motions say nothing about the order.
    for (size_t turn = 0; turn + 4 <= steps.size(); turn += 4) {
        std::set<std::string> names;
        for (size_t i = turn; i < turn + 4; ++i) names.insert(steps[i].state);
        EXPECT_EQ(names.size(), 4u) << "turn " << turn / 4;
    }
    // Speech: a start line with the reply frame, then one line of the list per later step:
    // entries 1 to 4 of the first order, then whole fresh orders.
    ASSERT_EQ(said.size(), steps.size());
    const std::set<std::string> starts = {"我锻炼,我健康,我快乐。", "现在是运动时间，一起来做运动哦~"};
    EXPECT_TRUE(starts.count(said[0].second.value("text", "")));
    EXPECT_TRUE(said[0].second.value("frame", false));
    std::vector<std::string> later;
    for (size_t i = 1; i < said.size(); ++i) later.push_back(said[i].second.value("text", ""));
    // The list has five lines. The first order is entered at its second entry and so gives four
    // different ones, the next order all five. A line may repeat across the border between the two
    // orders.
    EXPECT_EQ(std::set<std::string>(later.begin(), later.begin() + 4).size(), 4u);
    EXPECT_EQ(std::set<std::string>(later.begin() + 4, later.begin() + 9).size(), 5u);

    // The light show: one blink of the lamps per beat of the music that was played.
    const auto& beats = analyzer->beatsOf(clip);
    const double len = clip->length();
    int expected = 0;
    // The music loops, so the beats are counted pass by pass and the last pass only up to where
    // the exercise ended. With a clip of 40 s and an exercise of 102 s, the passes start at 0, 40
    // and 80, and the third counts beats up to 22 s less a frame.
    for (double played = 0; played < end - start - kStep; played += len)
        for (double b : beats) expected += b <= std::min(len, end - start - played) - kStep;
    const int raised = analyzer->beatsRaised() - beatsAtStart;
    // A beat next to the end or to the seam of the loop can fall on either side of a frame, hence
    // one more or one less.
    EXPECT_GE(raised, expected - 1);
    EXPECT_LE(raised, expected + 1);
    // At 110 beats a minute a beat comes every 0.545 s, 183 in 100 s. With two to spare, at least
    // 181 are required.
    EXPECT_GE(raised, int(100 / (60.0 / 110)) - 2) << "a beat every half second or so";
    // An ordinary beat lights one half of each row, 6 of the 12 lamps. The strict comparison
    // therefore also needs some beats loud enough to light more.
    EXPECT_GT(lit, raised * 6) << "at least half the lamps light on each beat";
    EXPECT_GE(pulses, raised - 2) << "the light pulses on each beat";
    // After: music off, background music back, lamps at rest, count reset, props gone.
    EXPECT_FALSE(exerciseMusic->isPlaying());
    EXPECT_FALSE(bgm->isPaused());
    EXPECT_EQ(vis->count, 0);
    for (auto& w : vis->upLamps) EXPECT_EQ(engine::alive(w)->color(), rest);
    EXPECT_EQ(engine::alive(vis->lightCtrl)->brightness(), 1);
    EXPECT_FALSE(shown("Activities/TakeExerciseObj"));
    expectRearmedAt(end);
}

TEST_F(ActivityTest, AVoiceInteractionStopsTheExerciseInItsFirstStepWithoutRearming) {
    startAt(2);
    startActivity(1, {{"condition", "1_1"}}, [&] { return idle().exercising(); });
    auto* music = MusicManeger::Instance();
    auto* vis = engine::alive(idle().takeExerciseCtrl)->takeExerciseMusVisCtrl.lock().get();
    // Waits for the lights to be at work, so that the checks for a zero count and lamps at rest
    // show what the stop did.
    ASSERT_TRUE(runUntil([&] { return vis->count > 0; }, 5)) << "a beat within the first seconds";
    // Cleared just before the stop, so the single "idle" found below is the one with which the
    // stop puts Pibo back.
    motions.clear();
    // A reply of the voice conversation that matches nothing: only the stop happens.
    idle().interact(json{{"code", 200}, {"data", {{"type", 3}, {"details", {{"condition", "3_4"}}}}}});
    EXPECT_FALSE(idle().exercising());
    EXPECT_FALSE(engine::alive(music->takeExerciseMusic)->isPlaying());
    EXPECT_FALSE(engine::alive(music->sourceMusic)->isPaused());
    EXPECT_EQ(vis->count, 0);
    for (auto* row : {&vis->upLamps, &vis->downLamps})
        for (auto& w : *row) {
            EXPECT_FALSE(engine::alive(w)->active);
            EXPECT_EQ(engine::alive(w)->color(), (engine::Color{0.1058824f, 0.1058824f, 0.1058824f, 1}));
        }
    EXPECT_EQ(motionsOn("player1-5/P3/P3body", {"idle"}).size(), 1u);
    EXPECT_FALSE(shown("Activities/TakeExerciseObj"));
    EXPECT_TRUE(hudShown());
    // Longer than the longest exercise, 112.237 s, and far longer than the 9 s idle wait, so a
    // step or timer left behind would have shown itself.
    advance(120);
    EXPECT_FALSE(logs->contains("TakeExerciseCtrl>>>锻炼完成"));
    EXPECT_TRUE(requests.empty()) << "a stopped activity does not re-arm the idle timer";
}

// A tap on Pibo's body stops homework at once; the touch itself re-arms the timer.
TEST_F(ActivityTest, ATapOnPiboStopsHomework) {
    startAt(3);
    startActivity(1, {{"condition", "1_2"}, {"text", "写作业"}}, [&] { return idle().doingHomework(); });
    advance(5);
    auto* keyboard = engine::alive(MusicManeger::Instance()->keyboardSound);
    EXPECT_TRUE(keyboard->isPlaying());
    auto* model = obj("player1-5/P4");
    engine::Vec3 world;
    std::vector<BodyPartCollider*> colliders;
    model->getComponentsInChildren(colliders);
    for (auto* c : colliders)
        if (c->part == "body") world = c->gameObject()->worldPosition();
    const engine::Vec3 at = engine::Camera::main()->worldToScreen(world);
    engine::SimulatedFinger finger(eng->input());
    // The finger goes down a little after the present moment, and the returned time of its release
    // is what the wait below is measured from.
    const double up = finger.tap({at.x, at.y}, eng->time() + 0.1);
    eng->runFor(up - eng->time() + 0.45);  // a single tap is known once no second one can follow
    EXPECT_FALSE(idle().doingHomework());
    EXPECT_TRUE(idle().isInvoking("waitInteract")) << "the touch re-arms once the homework has stopped";
    EXPECT_FALSE(keyboard->isPlaying());
    EXPECT_FALSE(shown("Activities/HomeworkObj"));
    EXPECT_EQ(model->transform.localPosition, (engine::Vec3{0, 1, 0}));
    EXPECT_FALSE(shown("MainCanvas/ActivityUI/statedisplay"));
    // 5 s of the homework had gone by before the tap, so a run that was still going would finish
    // about 95 s later, within this span.
    advance(100);
    EXPECT_FALSE(logs->contains("DoHomeworkCtrl>>>写作业完成"));
}

TEST_F(ActivityTest, OnBeatLightsAlternateRowsAndEveryLampAtFullLoudness) {
    startAt(1);
    auto* vis = engine::alive(idle().takeExerciseCtrl)->takeExerciseMusVisCtrl.lock().get();
    // The props are switched on without starting the exercise, so no music plays and the only
    // beats are those the test gives.
    obj("Activities/TakeExerciseObj")->setActive(true);  // its lamps get their materials
    advance(kStep);
    auto litRow = [](const std::vector<std::weak_ptr<LampCtrl>>& row) {
        std::string s;
        for (auto& w : row) s += engine::alive(w)->active ? '1' : '0';
        return s;
    };
    auto restAll = [&] { vis->doStop(); };
    restAll();
    vis->beat(1);
    EXPECT_EQ(litRow(vis->upLamps), "111111");
    EXPECT_EQ(litRow(vis->downLamps), "111111");
    restAll();
    // Must follow the reset, because stopping sets the count back to 0. The count decides which
    // half lights: after two beats the third takes the even places of the upper row and the odd
    // ones of the lower, and the fourth swaps them.
    vis->count = 2;
    vis->beat(0.5f);  // the third beat
    EXPECT_EQ(litRow(vis->upLamps), "101010");
    EXPECT_EQ(litRow(vis->downLamps), "010101");
    restAll();
    vis->count = 3;
    vis->beat(0.5f);
    EXPECT_EQ(litRow(vis->upLamps), "010101");
    EXPECT_EQ(litRow(vis->downLamps), "101010");

    // A lamp brightens to 32 times its rest colour at 1.5 v per second, then fades back.
    auto* lamp = engine::alive(vis->upLamps[1]);
    const float rest = 0.1058824f;
    advance(0.5);
    // At 1.5 x 0.5 = 0.75 of the way per second, half a second covers 0.375 of the way from 0.106
    // to 3.39, about 1.34. A frame adds about 0.04, so the tolerance allows no whole frame of
    // drift.
    EXPECT_NEAR(lamp->color().r, rest + (rest * 32 - rest) * 0.5f * 1.5f * 0.5f, 0.02);
    // The top comes after 1 / 0.75 = 1.33 s. At 2 s the lamp is already on its way down but still
    // active, and by 3.5 s it has finished.
    advance(1.5);  // past the top
    EXPECT_LT(lamp->color().r, rest * 32 * 0.9f);
    EXPECT_TRUE(lamp->active);
    advance(1.5);
    EXPECT_FALSE(lamp->active);
    // Compared exactly: the lamp has to end on the rest colour itself, not merely near it, or
    // small remainders would add up over many beats.
    EXPECT_EQ(lamp->color().r, rest);
    // The fireworks burst v x 100 particles from each system; the light pulses from 0.5 up.
    auto* fw = engine::alive(vis->fwCtrl);
    auto* light = engine::alive(vis->lightCtrl);
    const int before = engine::alive(fw->particleSystems[0])->particleCount();
    fw->work(0.5f);
    // 0.5 x 100 = 50. No tick runs between the two counts, so no particle can die and spoil the
    // difference.
    EXPECT_EQ(engine::alive(fw->particleSystems[0])->particleCount() - before, 50);
    EXPECT_GE(engine::alive(fw->particleSystems[0])->startLifetime, 0.02f);
    EXPECT_LE(engine::alive(fw->particleSystems[0])->startLifetime, 0.4f);
    light->pulse(0.5f);
    advance(0.5);
    // The pulse starts at 0.5 and climbs towards 0.5 x 4 + 1 = 3. After half a second at 0.75 per
    // second it has covered 0.375 of that 2.5, giving 1.4375.
    EXPECT_NEAR(light->brightness(), 0.5f + (0.5f * 4 + 1 - 0.5f) * 0.375f, 0.05);
    advance(1.0);
    // After 1.5 s in all the light is already back at its resting brightness of 1, while a lamp at
    // the same loudness would still be fading.
    EXPECT_EQ(light->brightness(), 1);
    EXPECT_FALSE(light->active);
}

// ---- stories ---------------------------------------------------------------------------------

class StoryTest : public ActivityTest {
protected:
    ListenStoryCtrl& story() { return *engine::alive(idle().listenStoryCtrl); }
    // Built when it is used, because the address of the loopback server is known only while it
    // runs.
    std::string url() const { return server->baseUrl() + "/stories/moon.mp3"; }
    // Returns with the question open, not with the story playing: the control counts as running
    // from the moment it asks. Nothing is downloaded or played until a test presses a button.
    void offer() {
        startActivity(2, {{"condition", "2_1"}, {"text", "听故事"}, {"story", {url()}}},
                      [&] { return story().running(); });
    }
    void press(engine::GameObject* view, const char* button) {
        ASSERT_TRUE(view);
        // The click has to report that it was taken, so a button that cannot be pressed at that
        // moment fails here and not in a later wait.
        ASSERT_TRUE(view->find(button)->getComponent<engine::Button>()->click()) << button;
    }
    std::string loadingText() { return story().loadView()->find("Text")->getComponent<engine::Text>()->text(); }
};

TEST_F(StoryTest, AStoryIsAskedForThenPlayedWithItsBarsToItsEnd) {
    startAt(2);
    offer();
    auto* q = story().inquiryView();
    EXPECT_TRUE(q->activeInHierarchy());
    EXPECT_EQ(q->parent()->name(), "PopupCanvas");
    EXPECT_EQ(q->getComponent<engine::RectTransform>()->anchoredPosition(), (engine::Vec2{0, 340}));
    EXPECT_TRUE(said.empty()) << "nothing is said";
    // Over three times the longest idle wait, so a timer still armed would have asked by now.
    advance(30);
    EXPECT_TRUE(requests.empty()) << "the question waits for the child";

    press(q, "btn_yes");
    EXPECT_FALSE(q->activeInHierarchy());
    EXPECT_TRUE(story().loadView()->activeInHierarchy());
    EXPECT_EQ(loadingText(), "加载中");
    auto* music = MusicManeger::Instance();
    auto* storyMusic = engine::alive(music->storyMusic);
    ASSERT_TRUE(runUntil([&] { return storyMusic->isPlaying(); }));
    // The length of the story is measured from the first tick on which it plays. The download
    // before it depends on the server and is left out.
    const double start = eng->time();
    // Read while the story plays, since its end may take the clip away from the source.
    const double length = storyMusic->clip()->length();
    EXPECT_GT(length, 1);
    EXPECT_FALSE(story().loadView()->activeInHierarchy());
    EXPECT_TRUE(engine::alive(music->sourceMusic)->isPaused());
    auto* vis = Visualizer::Instance();
    EXPECT_TRUE(vis->gameObject()->activeInHierarchy());
    EXPECT_EQ(engine::alive(vis->audioSource), storyMusic);
    // While the story plays its panel is found under the popup canvas. The checks at the end look
    // for it under the main canvas again.
    EXPECT_TRUE(shown("PopupCanvas/StoryPanel/OutUI"));
    // Three frames over a second, by which time the bars' fade-in must be complete.
    advance(1.05);
    EXPECT_NEAR(vis->canvasGroup()->alpha(), 1, 1e-3);
    // The bars move with the story's sound.
    float tallest = 0;
    // Which bar moves depends on the sound at this moment, so only the tallest is judged. It has
    // to stand clearly above the height of a silent bar.
    for (size_t i = 0; i < vis->cubes.size(); ++i) tallest = std::max(tallest, vis->barHeight(i));
    EXPECT_GT(tallest, vis->minHeight + 5);

    // The host reports no length, so the story lasts its clip and half a second.
    ASSERT_TRUE(runUntil([&] { return !story().running(); }, 120));
    EXPECT_NEAR(eng->time() - start, length + 0.5, 2 * kStep);
    EXPECT_FALSE(vis->gameObject()->activeInHierarchy());
    EXPECT_EQ(vis->canvasGroup()->alpha(), 0);
    // The bars must let go of the story's source, or they would go on following it when another
    // sound is played.
    EXPECT_FALSE(engine::alive(vis->audioSource));
    EXPECT_FALSE(shown("MainCanvas/StoryPanel/OutUI"));
    EXPECT_EQ(obj("MainCanvas/StoryPanel")->parent()->name(), "MainCanvas");
    EXPECT_FALSE(engine::alive(music->sourceMusic)->isPaused());
    expectRearmedAt(eng->time());
}

TEST_F(StoryTest, NoAndTheCloseButtonsEndTheStoryAndRearm) {
    startAt(1);
    offer();
    // Queued before the button is pressed, since the press arms the timer and the next request
    // takes whatever is waiting. This reply starts nothing, so the second offer finds the scene
    // quiet.
    queue(3, {{"condition", "3_4"}});  // what the re-armed request gets: nothing
    press(story().inquiryView(), "btn_no");
    EXPECT_FALSE(story().running());
    EXPECT_FALSE(story().inquiryView()->activeInHierarchy());
    expectRearmedAt(eng->time());

    requests.clear();
    // The empty reply leaves the idle interaction free to go on, so its timer is cancelled before
    // the second round arms its own.
    idle().cancelWaitInteractFun();
    offer();
    press(story().inquiryView(), "btn_yes");
    auto* storyMusic = engine::alive(MusicManeger::Instance()->storyMusic);
    ASSERT_TRUE(runUntil([&] { return storyMusic->isPlaying(); }));
    advance(1);
    // The close button is looked for under the popup canvas, where the panel sits while the story
    // plays.
    press(obj("PopupCanvas/StoryPanel/OutUI"), "BtnClose");
    EXPECT_FALSE(storyMusic->isPlaying());
    EXPECT_FALSE(engine::alive(MusicManeger::Instance()->sourceMusic)->isPaused());
    EXPECT_FALSE(Visualizer::Instance()->gameObject()->activeInHierarchy());
    EXPECT_FALSE(story().running());
    expectRearmedAt(eng->time());
}

// Each way the story's download can fail shows "加载错误" for a second, then the idle
// interaction goes on.
TEST_F(StoryTest, AFailedDownloadShowsTheErrorForASecondAndRearms) {
    startAt(1);
    for (const char* kind : {"http500", "garbage", "drop"}) {
        SCOPED_TRACE(kind);
        // Takes away the fault of the round before, so that each round meets only its own.
        admin("fault/clear", json::object());
        fault("/stories/moon.mp3", kind, std::string(kind) == "drop" ? 8 : 1);
        requests.clear();
        // The offer has to fetch its reply before the empty one is queued, or the request could
        // receive the wrong one of the two.
        offer();
        queue(3, {{"condition", "3_4"}});  // what the re-armed request gets: nothing, so no case runs into the next
        press(story().inquiryView(), "btn_yes");
        ASSERT_TRUE(runUntil([&] { return loadingText() == "加载错误"; }));
        // The second of display is measured from the tick on which the text changed, so the time
        // the download took to fail does not count.
        const double failedAt = eng->time();
        EXPECT_TRUE(story().loadView()->activeInHierarchy());
        EXPECT_FALSE(engine::alive(MusicManeger::Instance()->storyMusic)->isPlaying());
        ASSERT_TRUE(runUntil([&] { return !story().running(); }));
        EXPECT_NEAR(eng->time() - failedAt, 1, 2 * kStep);
        EXPECT_FALSE(story().loadView()->activeInHierarchy());
        EXPECT_FALSE(Visualizer::Instance()->gameObject()->activeInHierarchy());
        expectRearmedAt(eng->time());
        idle().cancelWaitInteractFun();
    }
}

TEST_F(StoryTest, AVoiceInteractionStopsAPlayingStoryAndLeavesTheTimerUnarmed) {
    startAt(1);
    offer();
    press(story().inquiryView(), "btn_yes");
    auto* storyMusic = engine::alive(MusicManeger::Instance()->storyMusic);
    ASSERT_TRUE(runUntil([&] { return storyMusic->isPlaying(); }));
    // A touch on Pibo does not stop a story.
    EXPECT_FALSE(idle().exercising() || idle().doingHomework() || idle().readingBook());
    idle().interact(json{{"code", 200}, {"data", {{"type", 3}, {"details", {{"condition", "3_4"}}}}}});
    EXPECT_FALSE(story().running());
    EXPECT_FALSE(storyMusic->isPlaying());
    EXPECT_FALSE(Visualizer::Instance()->gameObject()->activeInHierarchy());
    EXPECT_FALSE(shown("MainCanvas/StoryPanel/OutUI"));
    // Far beyond the 9 s an armed timer would need, so an empty list means that the stop left it
    // unarmed.
    advance(60);
    EXPECT_TRUE(requests.empty());
}

// While an activity is on, nothing else starts by itself and the question stars are away.
TEST_F(StoryTest, NoIdleInteractionAndNoStarWhileAnActivityRuns) {
    startAt(2);
    auto* ui = AIUIManager::Instance();
    ui->BuildAIQuest();
    auto* quiz = engine::alive(ui->AIQuestContent);
    // The stars come with a reply from the server, so the first one can only be taken once the
    // container has a child.
    ASSERT_TRUE(runUntilReplied([&] { return quiz->childCount() > 0; }));
    // Held through all the rounds, so the activities must hide the star and show it again, not
    // remove it and build a new one.
    engine::GameObject* star = quiz->child(0);
    auto* qa = obj("MainCanvas/AIQuestMgr/AIQ&A");
    struct Case {
        const char* name;
        int type;
        json details;
        std::function<bool()> on;
        bool hidesStars;  // a story covers the screen with its own dialogs instead
    };
    const Case cases[] = {
        {"homework", 1, {{"condition", "1_2"}, {"text", "写作业"}}, [&] { return idle().doingHomework(); }, true},
        {"reading", 1, {{"condition", "1_3"}, {"text", "读书"}}, [&] { return idle().readingBook(); }, true},
        {"exercise", 1, {{"condition", "1_1"}}, [&] { return idle().exercising(); }, true},
        {"magic", 5, {{"condition", "5_1"}}, [&] { return idle().doingMagic(); }, true},
        {"story", 2, {{"condition", "2_1"}, {"story", {url()}}}, [&] { return story().running(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startActivity(c.type, c.details, c.on);
        // What the start-up, a closing panel or an answered star do: unblock and arm.
        idle().askToSetBlock(false);
        // Stands for the other parts of the scene that ask for the timer. The request has to be
        // refused while an activity runs, which the next check confirms before any time has
        // passed.
        idle().askToInvokeWaitInteract(0);
        EXPECT_FALSE(idle().isInvoking("waitInteract"));
        advance(1);
        EXPECT_TRUE(c.on());
        EXPECT_FALSE(idle().ctrl()->isInvoking("reqData"));
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(star->activeInHierarchy(), !c.hidesStars);
        // The position is read even while the star is hidden: the tap goes to where it would be
        // and must open nothing, whether the star is away or a story dialog lies over it.
        const engine::Vec3 at = engine::Camera::main()->worldToScreen(star->worldPosition());
        const double up = engine::SimulatedFinger(eng->input()).tap({at.x, at.y}, eng->time() + 0.1);
        eng->runFor(up - eng->time() + 0.45);
        EXPECT_FALSE(qa->activeSelf()) << "the star opened its question";
        // Ends any of the five kinds of activity through one call, after which the star has to be
        // back at once, without a tick in between.
        idle().stopInAnyTime();
        EXPECT_TRUE(star->activeInHierarchy());
        idle().cancelWaitInteractFun();
        requests.clear();
    }
}

// A reload (the settings' or the host's new token) starts the main scene afresh, whatever was on.
TEST_F(StoryTest, AReloadLeavesNoVoiceModeNorActivityBehind) {
    startAt(2);
    auto* music = MusicManeger::Instance();
    // Taken once and used after every reload below, so the sources must outlive the main scene.
    auto* background = engine::alive(music->sourceMusic);
    // A source that no longer exists counts as not playing.
    auto playing = [](const std::weak_ptr<engine::AudioSource>& s) {
        auto* src = engine::alive(s);
        return src && src->isPlaying();
    };
    // The log keeps the lines of earlier start-ups, so finding the greeting in it proves nothing
    // after the first. Counting the lines tells a new start-up from the old ones.
    auto chains = [&] {
        int n = 0;
        for (auto& l : logs->lines()) n += l.text == "InitIE>>> D: the greeting has finished";
        return n;
    };
    struct Case {
        const char* name;
        std::function<void()> begin;
        bool bySettings;  // else by the host's token message
    };
    const Case cases[] = {
        {"voice mode",
         [&] {
             ASSERT_TRUE(obj("AwakeMgr/Button")->getComponent<engine::Toggle>()->click());
             ASSERT_EQ(GlobalConfig::Instance()->gameState(), GameState::WAKEUP);
             ASSERT_TRUE(background->isPaused());
         },
         true},
        {"voice mode, new token",
         [&] {
             ASSERT_TRUE(obj("AwakeMgr/Button")->getComponent<engine::Toggle>()->click());
             ASSERT_EQ(GlobalConfig::Instance()->gameState(), GameState::WAKEUP);
         },
         false},
        {"exercise",
         [&] {
             startActivity(1, {{"condition", "1_1"}}, [&] { return idle().exercising(); });
             ASSERT_TRUE(playing(music->takeExerciseMusic));
         },
         true},
        {"homework",
         [&] {
             startActivity(1, {{"condition", "1_2"}, {"text", "写作业"}}, [&] { return idle().doingHomework(); });
             ASSERT_TRUE(playing(music->keyboardSound));
         },
         false},
        {"story",
         [&] {
             offer();
             press(story().inquiryView(), "btn_yes");
             ASSERT_TRUE(runUntil([&] { return playing(music->storyMusic); }));
             ASSERT_TRUE(background->isPaused());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An assertion that fails inside the begin function leaves only that function; the round
        // itself carries on.
        c.begin();
        // Cleared after the state has been entered, so the stop calls looked for below can only
        // come from the reload.
        host->calls.clear();
        requests.clear();
        const int before = chains();
        if (c.bySettings)
            ASSERT_TRUE(engine::HandlerRegistry::instance().invoke({"SettingManager.ReLoadScene", ""}));
        else
            sendToken();
        // Exactly one more greeting than before: waiting for it makes sure that the new scene is
        // ready before its state is checked.
        ASSERT_TRUE(runUntil([&] { return chains() == before + 1; }));
        EXPECT_EQ(GlobalConfig::Instance()->gameState(), GameState::NORMAL);
        if (std::string(c.name).rfind("voice", 0) == 0) {
            for (const char* m : {".StopRecogn", ".StopWakeUp"})
                EXPECT_TRUE(std::any_of(host->calls.begin(), host->calls.end(), [&](const std::string& call) {
                    // Matches the end of the call's name and asks for something in front of the
                    // dot. The size is compared first because the subtraction is unsigned and
                    // would wrap for a shorter name.
                    return call.size() > strlen(m) && call.compare(call.size() - strlen(m), strlen(m), m) == 0;
                })) << m;
        }
        EXPECT_TRUE(background->isPlaying() && !background->isPaused());
        for (auto* s : {&music->takeExerciseMusic, &music->storyMusic, &music->keyboardSound})
            EXPECT_FALSE(playing(*s)) << engine::alive(*s)->gameObject()->path();
        // Idle interaction goes on by itself.
        EXPECT_TRUE(runUntilReplied([&] { return !requests.empty(); }, 20));
        advanceReplied(3);  // its reply, whatever it starts, is then stopped
        // The idle request may have started an activity of its own. It is stopped and the timer
        // cancelled, so the next round begins from a quiet scene.
        idle().stopInAnyTime();
        idle().cancelWaitInteractFun();
        said.clear();
    }
}

}  // namespace
