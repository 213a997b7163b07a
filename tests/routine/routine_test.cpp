// The novice guide, the day schedule and idle interaction in the main scene, against pibo-server
// on loopback with its service clock, calendar day kinds, queued interactions and faults.
#include <algorithm>
#include <fstream>

#include "app/frame/GlobalConfig.h"
#include "app/growth/UserFirstInfo.h"
#include "app/guide/NoviceGuideConfig.h"
#include "app/guide/NoviceGuideMain.h"
#include "app/guide/NoviceGuideMgr.h"
#include "app/routine/OneDayMgr.h"
#include "app/routine/SetupBgByTimeCtrl.h"
#include "app/routine/SwitchBGController.h"
#include "app/routine/WaitInteractCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/log/EventLog.h"
#include "engine/net/HttpClient.h"
#include "tests/support/StartupFixture.h"

using namespace pibo;
using nlohmann::json;

namespace {

// Midnight is the base to which at() adds a time of day, which keeps the schedule cases free of
// time zone conversion.
constexpr long long kTuesday0 = 1709568000;  // 2024-03-05 00:00 in UTC+8, a Tuesday
constexpr long long kMonday0 = kTuesday0 - 86400;
const char* kDemo = "13800000000";
const char* kGuide = "CharacterPrefab/Canvas/NoviceGuide/Main";
const char* kBox = "CharacterPrefab/Canvas/DayTxtBox";

// `hhmm` is a time written as a decimal number: 2127 gives 21 * 3600 + 27 * 60 = 77220 s after
// day0. Early times are written without a leading zero, 700 for 07:00, since 0700 would be octal.
long long at(long long day0, int hhmm) { return day0 + (hhmm / 100) * 3600 + (hhmm % 100) * 60; }

// Records requests, spoken lines and started motions on the virtual clock, and sets the state of
// pibo-server through its admin calls. SetUp does not start the main scene, so a case can prepare
// the account first and then call startMainScene().
class RoutineTest : public StartupFixture {
protected:
    struct Sent {
        double t;
        std::string url;
    };
    std::vector<Sent> sent;
    std::vector<std::pair<double, std::string>> said;
    // One "path state" string for each motion started, so the cases can look for a rig and its
    // motion with a single prefix.
    std::vector<std::string> motions;

    void SetUp() override {
        StartupFixture::SetUp();
        eng->http().onSend = [this](const engine::HttpRequest& r) { sent.push_back({eng->time(), r.url()}); };
        eng->events().onRecord = [this](const engine::Json& rec) {
            if (rec.value("kind", "") == "say") said.emplace_back(rec.value("t", 0.0), rec.value("text", ""));
        };
        engine::AnimationSystem::of(*eng).onPlay = [this](const engine::MotionEvent& m) {
            motions.push_back(m.path + " " + m.state);
        };
    }

    // Sets fields of the demo account. `mobile` is written last, so the call reaches that account
    // whatever the fields hold.
    void account(const json& fields) {
        json a = fields;
        a["mobile"] = kDemo;
        admin("account", a);
    }
    // The server's clock is frozen, so the time of day a case asks for does not move on while the
    // app is waiting or ticking.
    void clockAt(long long unix) { admin("clock", {{"time", unix}, {"frozen", true}}); }
    // The next request of `path` fails with `kind`. curl quietly resends a GET whose kept-alive
    // connection died, so a drop is set up for its resends as well; no fault outlives the case.
    void failNext(const std::string& path, const std::string& kind) {
        admin("fault/clear", json::object());
        fault(path, kind, kind == std::string("drop") ? 8 : 1);
    }
    void dayKind(const std::string& kind) { admin("daykind", {{"kind", kind}}); }
    // Leaves a reply for a later idle request. Cases that need several replies queue them in the
    // order in which they are to be answered.
    void queue(int type, const json& details) {
        admin("interact", {{"mobile", kDemo}, {"type", type}, {"details", details}});
    }

    // Goes through LoadScene and the token each time it is called, so a case can change the
    // account and start over to have the app read it afresh.
    void startMainScene() {
        eng->scenes().loadScene("LoadScene");
        sendToken();
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    }
    // Exactly `seconds` of the virtual clock.
    void advance(double seconds) {
        // The cast truncates, so adding 0.5 rounds to the nearest frame: a product that comes out
        // just below 117 still gives 117 frames.
        for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i) eng->tick(1.0 / 60);
    }
    // When a line was asked for since `from`: its synthesis request (Tuling or Youdao), or its
    // start when the clip was cached. The `say` follows the reply, a few frames later.
    double lineAskedSince(double from) const {
        // A synthesis request is looked for first because it marks the moment of asking. Only
        // without one does the start of the line stand in for it, and -1 means that neither was
        // seen.
        for (auto& s : sent)
            if (s.t >= from &&
                (s.url.find("/speech/v2/tts") != std::string::npos || s.url.find("/ttsapi") != std::string::npos))
                return s.t;
        for (auto& [t, text] : said)
            if (t >= from) return t;
        return -1;
    }
    // Counts what the app sent, seen from its own side, so a request whose reply is dropped by a
    // fault still counts once.
    int sentTo(const std::string& part) const {
        int n = 0;
        for (auto& s : sent) n += s.url.find(part) != std::string::npos;
        return n;
    }
    std::vector<double> sendTimes(const std::string& part) const {
        std::vector<double> v;
        for (auto& s : sent)
            if (s.url.find(part) != std::string::npos) v.push_back(s.t);
        return v;
    }
    engine::GameObject* obj(const std::string& path) const { return eng->scenes().find(path); }
    // False for a missing object, and also for one that is active itself under a hidden parent.
    bool shown(const std::string& path) const {
        auto* o = obj(path);
        return o && o->activeInHierarchy();
    }
    // Looks through the log since it was last cleared; cases that repeat a step in a loop clear it
    // between rounds.
    bool logged(const std::string& s) const { return logs->contains(s); }
    // Calls the handler by name, without going through a button. That lets a case close a panel
    // twice in a row or press something that is no longer on screen.
    void click(const std::string& handler) { ASSERT_TRUE(engine::HandlerRegistry::instance().invoke({handler, ""})); }
    WaitInteractMgr& idle() { return *WaitInteractMgr::Instance(); }
};

// ---- novice guide -----------------------------------------------------------------------------

TEST_F(RoutineTest, AFinishedMainGuideStartsTheDayAsSoonAsTheStateArrives) {
    // The guide state is fetched during the start, so it has to be on the server before the scene
    // is loaded.
    account({{"guide", {{"main", "1"}}}});
    startMainScene();
    // The clock is held on the wire, so the gap is the app's own and not the loopback's.
    ASSERT_TRUE(runUntilReplied([&] { return sentTo("app=life.time") == 1; }));
    EXPECT_FALSE(shown(kGuide));
    // The calendar is asked right after the guide state, before any later step of the start.
    auto guide = sendTimes("/api/GetNoviceGuide"), day = sendTimes("app=life.time");
    ASSERT_EQ(guide.size(), 1u);
    EXPECT_LT(day[0] - guide[0], 0.5);
}

TEST_F(RoutineTest, TheMainGuideWalksItsStepsAndClosingItTwiceWritesMainOnce) {
    startMainScene();
    ASSERT_TRUE(runUntil([&] { return shown(kGuide); }));
    EXPECT_TRUE(shown("CharacterPrefab/Canvas/BlackLayer"));
    // With the main guide open the day must not have begun: the calendar is asked only after the
    // guide is closed.
    EXPECT_EQ(sentTo("app=life.time"), 0);
    auto* hand = obj(std::string(kGuide) + "/hand");
    // The two checks fall at 7.9 and 8.1 s, either side of the hand's 8 s delay.
    advance(7.9);
    EXPECT_FALSE(hand->activeSelf());
    advance(0.2);
    EXPECT_TRUE(hand->activeSelf()) << "the hand shows 8 s after the welcome";

    click("NoviceGuideMain.clickStart");
    auto* border = obj(std::string(kGuide) + "/border");
    EXPECT_TRUE(border->activeSelf());
    EXPECT_FLOAT_EQ(border->transform.localPosition.x, -675);
    // clickStart shows the first step, so these six clicks end on step 7, where the storage box is
    // shown. One more leads to the last step, which takes away the border and the storage box and
    // offers the close button.
    for (int i = 2; i <= 7; ++i) click("NoviceGuideMain.clickNext");
    EXPECT_TRUE(shown("CharacterPrefab/Canvas/LeftBox/Storage"));
    EXPECT_FLOAT_EQ(obj(std::string(kGuide) + "/arrow")->transform.localPosition.x, -652);
    click("NoviceGuideMain.clickNext");
    EXPECT_FALSE(border->activeSelf());
    EXPECT_FALSE(shown("CharacterPrefab/Canvas/LeftBox/Storage"));
    EXPECT_TRUE(shown(std::string(kGuide) + "/txtbox/btnClose"));

    // Both clicks come before any frame has run, so the second arrives while the first close is
    // still under way.
    click("NoviceGuideMain.clickClose");
    click("NoviceGuideMain.clickClose");
    advance(1.1);
    EXPECT_FALSE(shown(kGuide));
    EXPECT_FALSE(shown("CharacterPrefab/Canvas/BlackLayer"));
    // Shown and closed once more in the same run: still one write and one day.
    obj(kGuide)->getComponent<NoviceGuideMain>()->show();
    advance(0.1);
    click("NoviceGuideMain.clickClose");
    advance(1.5);
    ASSERT_TRUE(runUntil([&] { return requests("/api/SetNoviceGuide").size() >= 1; }));
    // The wait above ends at the first write. Half a second more gives a second one the chance to
    // arrive, so the count of one means something.
    advance(0.5);
    json writes = requests("/api/SetNoviceGuide");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["fields"][1]["name"], "main");
    EXPECT_EQ(writes[0]["fields"][1]["value"], "1");
    EXPECT_EQ(sentTo("app=life.time"), 1);
}

TEST_F(RoutineTest, AHintShowsOnceAndNeverForAFinishedFeature) {
    // `grow` is already finished and `task` is not, so one hint must stay away and the other must
    // come.
    account({{"guide", {{"main", "1"}, {"grow", "1"}}}});
    startMainScene();
    // Which hints are finished is known only once the guide state has arrived, so asking earlier
    // would not test the rule.
    ASSERT_TRUE(runUntil([&] { return NoviceGuideMgr::getInstance() && NoviceGuideMgr::getInstance()->isGotData; }));
    auto& mgr = *NoviceGuideMgr::getInstance();
    mgr.askForShowBranch(NoviceGuideConfig::FUN_GROW_SYS);
    advance(0.1);
    EXPECT_FALSE(shown("CharacterPrefab/Canvas/NoviceGuide/Branch"));

    mgr.askForShowBranch(NoviceGuideConfig::FUN_TASK_SYS);
    advance(0.1);
    ASSERT_TRUE(shown("CharacterPrefab/Canvas/NoviceGuide/Branch"));
    EXPECT_FLOAT_EQ(obj("CharacterPrefab/Canvas/NoviceGuide/Branch/txtbox")->transform.localPosition.x, 491);
    // It shrinks 0.5 s after the task clip and is gone 1 s later.
    const double clip = engine::AudioSystem::of(*eng).clips().get("guide_task")->length();
    // With the 0.1 s already run, the checks fall at 1.4 and 1.8 s past the clip's length, either
    // side of the 1.5 s at which the hint is gone.
    advance(clip + 1.3);
    EXPECT_TRUE(shown("CharacterPrefab/Canvas/NoviceGuide/Branch"));
    advance(0.4);
    EXPECT_FALSE(shown("CharacterPrefab/Canvas/NoviceGuide/Branch"));
    ASSERT_TRUE(runUntil([&] { return requests("/api/SetNoviceGuide").size() == 1; }));
    EXPECT_EQ(requests("/api/SetNoviceGuide")[0]["fields"][1]["name"], "task");
    // The hint has been shown and written as finished in this run, so asking again must not open
    // it, though the state was not fetched anew.
    mgr.askForShowBranch(NoviceGuideConfig::FUN_TASK_SYS);
    advance(0.1);
    EXPECT_FALSE(shown("CharacterPrefab/Canvas/NoviceGuide/Branch"));
}

TEST_F(RoutineTest, TheGrowthPanelsHelpShowsTheGrowthHint) {
    startMainScene();
    ASSERT_TRUE(runUntil([&] { return shown(kGuide); }));
    // The panel's help button passes "true" as an argument, so the handler is invoked directly
    // here; click() would send an empty one.
    ASSERT_TRUE(engine::HandlerRegistry::instance().invoke({"GroupUIManager.showNGuide", "true"}));
    advance(0.1);
    ASSERT_TRUE(shown("CharacterPrefab/Canvas/NoviceGuide/Branch"));
    EXPECT_EQ(
        obj("CharacterPrefab/Canvas/NoviceGuide/Branch/txtbox/text")->getComponent<engine::Text>()->text(),
        "这里是成长系统，在这里可以让Pibo得到成长和升级喔~成长之后的Pibo会有所变化！当然一定要有足够的P币才可以升级喔");
}

TEST_F(RoutineTest, AGuideStateThatCannotBeReadShowsNothingAndStartsNoDay) {
    for (const char* kind : {"garbage", "http500", "drop", "invalid_token"}) {
        SCOPED_TRACE(kind);
        // The scene is loaded anew for each kind of failure, so the counts of the round before
        // must go first.
        sent.clear();
        failNext("/api/GetNoviceGuide", kind);
        eng->scenes().loadScene("LoadScene");
        sendToken();
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene" && sentTo("/api/GetNoviceGuide") == 1; }));
        // Three seconds leave room for the reply and for anything it might wrongly set off, such
        // as the guide or the day.
        advance(3);
        EXPECT_FALSE(NoviceGuideMgr::getInstance()->isGotData);
        EXPECT_FALSE(shown(kGuide));
        EXPECT_EQ(sentTo("app=life.time"), 0);
    }
}

TEST_F(RoutineTest, AFailedGuideWriteIsLoggedAndTheGuideStillCountsAsFinished) {
    startMainScene();
    ASSERT_TRUE(runUntil([&] { return shown(kGuide); }));
    // The fault covers one write. If the app tried again, the second attempt would succeed, but it
    // would also show in the count at the end.
    fault("/api/SetNoviceGuide", "http500");
    click("NoviceGuideMain.clickClose");
    ASSERT_TRUE(runUntil([&] { return logged("setNoviceGuide fail"); }));
    // The finished flag does not depend on the write having succeeded. That is why the second
    // close neither writes again nor starts a second day.
    EXPECT_TRUE(NoviceGuideConfig::Instance()->mainIsFinished);
    obj(kGuide)->getComponent<NoviceGuideMain>()->show();
    click("NoviceGuideMain.clickClose");
    advance(2);
    EXPECT_EQ(sentTo("/api/SetNoviceGuide"), 1);
    EXPECT_EQ(sentTo("app=life.time"), 1);
}

// ---- day schedule -----------------------------------------------------------------------------

class DayTest : public RoutineTest {
protected:
    // The schedule's texts and clip names, read from the project's own configuration. Expected
    // lines are looked up here, so a changed wording does not break the cases.
    json school, holiday;
    // Waits for the main guide and leaves it open. The day has then not begun by itself, and a
    // case decides when it runs through runDay() or showTxtBox().
    void SetUp() override {
        RoutineTest::SetUp();
        std::ifstream s(std::string(PIBO_SOURCE_DIR) + "/config/assets/SchoolDayConfig.json");
        school = json::parse(s);
        std::ifstream h(std::string(PIBO_SOURCE_DIR) + "/config/assets/HolidayConfig.json");
        holiday = json::parse(h);
        startMainScene();
        ASSERT_TRUE(runUntil([&] { return shown(kGuide); }));
    }
    OneDayMgr& day() { return *OneDayMgr::getActiveInst(); }
    std::string boxText() const {
        auto* t = obj(std::string(kBox) + "/text");
        return t ? t->getComponent<engine::Text>()->text() : "";
    }
    // Runs the schedule and waits for the line to be fully typed.
    std::string runDay() {
        // The box of an earlier line must be gone first, or the wait after run() would be
        // satisfied by the old box and return the old text.
        EXPECT_TRUE(runUntil([&] { return !shown(kBox); }));
        day().run();
        EXPECT_TRUE(runUntil([&] { return shown(kBox); }));
        // Which line was picked is not known, so the wait covers the longest clip of all. The text
        // can be read even if a shorter line's box has closed by then.
        advance(longestLine() + 0.7);
        return boxText();
    }
    // The longest day line, as long as its sound.
    double longestLine() {
        // Goes through the "aud_" entries of both configurations. An entry may be one clip name or
        // a list of them; a single name is wrapped into a list so that one loop serves both. Names
        // without a loaded clip are skipped.
        double longest = 0;
        for (const json* cfg : {&school, &holiday})
            for (auto it = cfg->begin(); it != cfg->end(); ++it)
                if (it.key().rfind("aud_", 0) == 0)
                    for (const auto& name : it->is_array() ? *it : json::array({*it}))
                        if (auto clip = engine::AudioSystem::of(*eng).clips().get(name.get<std::string>()))
                            longest = std::max(longest, clip->length());
        return longest;
    }
    // Also works where the configuration holds a single text and not a list, because iterating
    // over a JSON string yields that string once.
    static bool among(const json& lines, const std::string& s) {
        for (auto& l : lines)
            if (l == s) return true;
        return false;
    }
};

TEST_F(DayTest, EachTimeOfDaySpeaksItsSlotAndDecidesOnExploring) {
    // `slot` is the ending of the configuration key. A slot includes its start and excludes its
    // end: 704 still belongs to 700_705, while 705 opens 705_708. The night slot runs over
    // midnight, so 2200 and 659 both fall into 2200_700. Kinds "2" and "3" take their lines from
    // the holiday configuration, where the night slot also allows exploring.
    struct Case {
        const char* kind;
        long long day0;
        int t;
        const char* slot;
        bool explore;
    } cases[] = {
        {"auto", kTuesday0, 2127, "2127_2130", true},
        {"auto", kTuesday0, 1400, "1400_1630", false},
        {"auto", kTuesday0, 700, "700_705", false},
        {"auto", kTuesday0, 704, "700_705", false},
        {"auto", kTuesday0, 705, "705_708", false},
        {"auto", kTuesday0, 2200, "2200_700", false},
        {"auto", kTuesday0, 659, "2200_700", false},
        {"auto", kTuesday0, 1130, "1130_1230", true},
        {"auto", kTuesday0, 1129, "800_1130", false},
        {"auto", kTuesday0, 2159, "2130_2200", true},
        {"2", kTuesday0, 859, "700_900", true},
        {"2", kTuesday0, 900, "900_1130", true},
        {"3", kTuesday0, 1400, "1400_1630", true},
        {"2", kTuesday0, 2359, "2200_700", true},
        // Monday 07:02 in UTC+8 is still Sunday in UTC: the day asked about is Monday, a school day.
        {"auto", kMonday0, 702, "700_705", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.t));
        dayKind(c.kind);
        clockAt(at(c.day0, c.t));
        // "auto" leaves the kind of day to the calendar, and the dates used are a Monday and a
        // Tuesday, so those cases expect the school day's lines.
        const bool isSchool = std::string(c.kind) == "auto";
        const json& cfg = isSchool ? school : holiday;
        std::string line = runDay();
        EXPECT_TRUE(among(cfg["txt_" + std::string(c.slot)], line)) << line;
        // The decision is checked twice, as the manager's state and by its effect: the log line
        // about a task guide appears exactly when exploring is allowed.
        EXPECT_EQ(day().canExplore(), c.explore);
        EXPECT_EQ(logged("OneDayMgr doNext>>> a task guide follows"), c.explore);
        logs->clear();
    }
    // The two requests with their keys in order.
    json q = requests("/calendar");
    ASSERT_GE(q.size(), 2u);
    EXPECT_EQ(q[0]["query"].dump().find("life.time") != std::string::npos, true);
    std::string first, second;
    // `first` keeps the earliest time request, while `second` is overwritten until the last
    // workday request. That one belongs to the Monday case, hence the date 20240304; asking by the
    // UTC day would have given 20240303.
    for (auto& s : sent) {
        if (first.empty() && s.url.find("life.time") != std::string::npos) first = s.url;
        if (s.url.find("life.workday") != std::string::npos) second = s.url;
    }
    EXPECT_NE(first.find("?app=life.time&appkey=10086&sign="), std::string::npos) << first;
    EXPECT_NE(first.find("&format=json"), std::string::npos);
    EXPECT_NE(second.find("?app=life.workday&date=20240304&appkey=10086&sign="), std::string::npos) << second;
}

TEST_F(DayTest, TheTextBoxShowsAfterTwoSecondsShrinksAtSevenAndIsGoneAtEightWithAFourSecondClip) {
    auto* box = obj(kBox);
    // The text has four characters and the clip lasts 4 s. The checks fall just before and just
    // after each change, at 1.95 and 2.05, 6.95 and 7.15, 7.95 and 8.05 s. The task guide may
    // follow only once the box is gone.
    day().showTxtBox("一二三四", engine::AudioClip::create("four", 4));
    advance(1.95);
    EXPECT_FALSE(box->activeSelf());
    advance(0.1);
    EXPECT_TRUE(box->activeSelf());
    advance(3.0);  // 5.05 s: fully grown, half typed
    EXPECT_FLOAT_EQ(box->transform.localScale.x, 1);
    advance(1.9);  // 6.95 s
    EXPECT_FLOAT_EQ(box->transform.localScale.x, 1);
    EXPECT_EQ(boxText(), "一二三四");
    advance(0.2);  // 7.15 s
    EXPECT_LT(box->transform.localScale.x, 1);
    EXPECT_TRUE(box->activeSelf());
    advance(0.8);  // 7.95 s
    EXPECT_TRUE(box->activeSelf());
    EXPECT_FALSE(logged("OneDayMgr doNext>>> a task guide follows"));
    advance(0.1);
    EXPECT_FALSE(box->activeSelf());
    EXPECT_TRUE(logged("OneDayMgr doNext>>> a task guide follows"));
}

TEST_F(DayTest, AFailingCalendarGivesTheIntroductionLineAndAStalledOneTheSlotLine) {
    dayKind("auto");
    clockAt(at(kTuesday0, 1400));
    // The failures have to run before the stalled reply. The introduction line leaves the
    // exploring decision untouched, and the 14:00 slot of a school day sets it to false, so in the
    // other order the check for true would not hold.
    for (const char* kind : {"garbage", "http500", "drop"}) {
        SCOPED_TRACE(kind);
        failNext("/calendar", kind);
        EXPECT_TRUE(among(school["txt_expIntro"], runDay())) << boxText();
        // The introduction line keeps the last choice: true at start, so a task guide would follow.
        EXPECT_TRUE(day().canExplore());
    }
    // A stalled reply is waited for (there is no time-out) and the slot line follows.
    admin("fault/clear", json::object());
    fault("/calendar", "stall", 1, 2000);
    // The slot line shows that the late reply was used; a request given up half way would have led
    // to the introduction line.
    EXPECT_TRUE(among(school["txt_1400_1630"], runDay())) << boxText();
    EXPECT_FALSE(day().canExplore());
}

TEST_F(DayTest, TheSkyTypeFollowsTheTimeOfDay) {
    auto& sky = *SetupBgByTimeCtrl::Instance();
    // The time is an hhmm number and the pairs sit on the edges: 1159 is still type 1 and 1200 is
    // type 2, 1759 is still type 2 and 1800 is type 3.
    struct Case {
        int t, type;
    } cases[] = {{0, 1}, {1159, 1}, {1200, 2}, {1759, 2}, {1800, 3}, {2359, 3}};
    for (auto c : cases) {
        sky.updateBg(c.t);
        EXPECT_EQ(SwitchBGController::Instance()->type, c.type) << c.t;
        EXPECT_EQ(SwitchBGController::Instance()->index_, SwitchBGController::kTimeOfDayIndex);
    }
    // Read as UTC this would be 2213 and type 3, the type the last case above has left behind, so
    // getting 1 proves both the conversion and that the sky was set.
    sky.setup(at(kTuesday0, 613));  // 06:13 in UTC+8 is 22:13 the day before in UTC
    EXPECT_EQ(SwitchBGController::Instance()->type, 1);
    // The device's local time, with its two log lines.
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 stand for March 2024. Hour
    // and minute combine to 17 * 100 + 59 = 1759, the last minute of type 2.
    local.tm_year = 124, local.tm_mon = 2, local.tm_mday = 5, local.tm_hour = 17, local.tm_min = 59;
    sky.setup(local);
    EXPECT_EQ(SwitchBGController::Instance()->type, 2);
    EXPECT_TRUE(logged("hour=17,minitue=59,sum=1759"));
    EXPECT_TRUE(logged(",year=2024,month=3,day=5"));
}

// ---- idle interaction -------------------------------------------------------------------------

// From level 4 on, with the time-of-day sky chosen, the idle reply's "time" sets the sky type.
TEST_F(RoutineTest, TheIdleReplySetsTheTimeOfDaySkyFromLevelFourOnly) {
    // The last case is the counterexample: at level 3 the type must stay at the 0 set before the
    // request, although 18:00 would give 3 from level 4 on.
    struct Case {
        int level, hhmm, type;
    } cases[] = {{5, 613, 1}, {5, 1200, 2}, {4, 1800, 3}, {3, 1800, 0}};
    for (auto c : cases) {
        // Level and time share one number in the trace: level 5 at 613 reads 50613.
        SCOPED_TRACE(c.level * 10000 + c.hhmm);
        account({{"level", c.level}});
        startMainScene();
        ASSERT_TRUE(runUntil([&] {
            return WaitInteractMgr::Instance() && UserFirstInfo::Instance() &&
                   UserFirstInfo::Instance()->level == c.level;
        }));
        // The time-of-day sky has to be the chosen one, and type 0 is none of the values a time of
        // day gives, so a change can only come from the reply.
        SwitchBGController::Instance()->index_ = SwitchBGController::kTimeOfDayIndex;
        SwitchBGController::Instance()->type = 0;
        clockAt(at(kTuesday0, c.hhmm));
        // A text outside the app's table is not spoken and ends the loop, so the case gets the
        // reply's time without a line or a further request.
        queue(3, {{"condition", "3_4"}, {"text", "x"}});
        sent.clear();
        WaitInteractMgr::Instance()->askToInvokeWaitInteract(0);
        // With no arming delay the request leaves after 7 to 9 s, so it has been sent by now; the
        // reply may take longer and is waited for.
        advance(9.1);
        ASSERT_TRUE(runUntil([&] { return logged("waitInteract req success type=3"); }));
        advance(0.1);
        EXPECT_EQ(SwitchBGController::Instance()->type, c.type);
        logs->clear();
    }
}

class IdleTest : public RoutineTest {
protected:
    // Brings the app to rest before a case begins: greeting over, timer disarmed and the records
    // empty. Without this a start-up line or request could be counted as the case's own.
    void SetUp() override {
        RoutineTest::SetUp();
        startMainScene();
        ASSERT_TRUE(runUntil([&] { return shown(kGuide); }));
        // The start-up's greeting is over before the test's own lines.
        ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> D: the greeting has finished"); }));
        // The demo child signed in today, so the growth summary arms the timer; the test arms it.
        ASSERT_TRUE(runUntil([&] { return idle().isInvoking("waitInteract"); }));
        idle().cancelWaitInteractFun();
        // Its line is said once its synthesis is in.
        advanceReplied(1);
        sent.clear();
        said.clear();
    }
    // Set just before arming, so the delays measured from it include the arming's own delay.
    double armedAt = 0;
    void arm(int delay) {
        armedAt = eng->time();
        idle().askToInvokeWaitInteract(delay);
    }
};

TEST_F(IdleTest, TheRequestFollowsTheArmingBySevenToNineSecondsAndALineByTenToTwelve) {
    std::set<int> delays;
    // The request delay is drawn at random, so ten rounds are run to see more than one value. Each
    // gets a reply that ends the loop, which keeps it to a single request.
    for (int round = 0; round < 10; ++round) {
        queue(3, {{"condition", "3_4"}, {"text", "x"}});
        sent.clear();
        arm(5);
        // The latest request is due 5 + 9 = 14 s after arming, so 16 s hold it with some room.
        advance(16);
        auto t = sendTimes("/apinew/WaitInteract");
        ASSERT_EQ(t.size(), 1u);
        double d = t[0] - armedAt;
        EXPECT_GE(d, 12 - 1.0 / 60);
        EXPECT_LE(d, 14 + 2.0 / 60);
        const int drawn = WaitInteractMgr::Instance()->ctrl()->lastRequestDelay();
        delays.insert(drawn);
        // Taking away the delay the controller says it drew leaves the 5 s given to arm(), so the
        // two are added and neither replaces the other.
        EXPECT_NEAR(d - drawn, 5, 2.0 / 60) << "the arming's own delay comes first";
    }
    for (int d : delays) EXPECT_TRUE(d >= 7 && d <= 9) << d;

    // A line: the next request comes 10 to 12 s after it started, whatever its length.
    queue(3, {{"condition", "3_1"}, {"text", "小伙伴，我们来聊天吧，今天天气真不错呀，你想去哪里玩呢？"}});
    queue(3, {{"condition", "3_4"}, {"text", "x"}});
    said.clear();
    sent.clear();
    arm(0);
    ASSERT_TRUE(runUntilReplied([&] { return !said.empty(); }));
    // The idle timer is armed again when the line is asked for, not when its clip starts.
    const double lineAt = lineAskedSince(armedAt);
    // A line re-arms with 3 s and the request adds 7 to 9 s, so the next one is due at most 12 s
    // after the asking.
    advance(13);
    auto t = sendTimes("/apinew/WaitInteract");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_GE(t[1] - lineAt, 10 - 1.0 / 60);
    EXPECT_LE(t[1] - lineAt, 12 + 2.0 / 60);
    EXPECT_NEAR(t[1] - lineAt - WaitInteractMgr::Instance()->ctrl()->lastRequestDelay(), 3, 2.0 / 60)
        << "a line re-arms with delay 3";
    EXPECT_EQ(said[0].second, "小伙伴，我们来聊天吧，今天天气真不错呀，你想去哪里玩呢？");
}

TEST_F(IdleTest, ArmingAgainReplacesThePendingShot) {
    queue(3, {{"condition", "3_4"}, {"text", "x"}});
    // Left pending, this shot would send its request 12 to 14 s after this arming. The 25 s below
    // would show it as a second request; instead there is one, within 9 s of the second arming.
    arm(5);
    advance(1);
    arm(0);
    advance(25);
    auto t = sendTimes("/apinew/WaitInteract");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_LE(t[0] - armedAt, 9 + 2.0 / 60);
}

TEST_F(IdleTest, BlockAndArmingAreHonouredOnlyInNormal) {
    idle().askToSetBlock(true);
    arm(0);
    // Longer than the 9 s a request can take after arming without delay, so having sent nothing
    // means that the block held.
    advance(12);
    EXPECT_EQ(sentTo("/apinew/WaitInteract"), 0);

    // The flag is tried in both directions, because a call that is ignored can only be seen when
    // it asks for the opposite of the current value.
    GlobalConfig::Instance()->changeGameState(GameState::WAKEUP);
    idle().askToSetBlock(false);
    EXPECT_TRUE(idle().block) << "voice mode leaves the flag as it was";
    GlobalConfig::Instance()->changeGameState(GameState::NORMAL);
    idle().askToSetBlock(false);
    GlobalConfig::Instance()->changeGameState(GameState::WAKEUP);
    idle().askToSetBlock(true);
    EXPECT_FALSE(idle().block);
    arm(0);
    advance(12);
    EXPECT_EQ(sentTo("/apinew/WaitInteract"), 0) << "no arming during a voice conversation";

    // Cancelling works in every state, the request delay included.
    GlobalConfig::Instance()->changeGameState(GameState::NORMAL);
    // After 1 s the manager's own shot has fired and the controller's request delay of 7 to 9 s is
    // running, so the cancel has to reach that second stage.
    arm(0);
    advance(1);
    GlobalConfig::Instance()->changeGameState(GameState::WAKEUP);
    idle().cancelWaitInteractFun();
    advance(12);
    EXPECT_EQ(sentTo("/apinew/WaitInteract"), 0);
}

TEST_F(IdleTest, ARandomCorpusOutsideTheTableStopsTheLoop) {
    queue(3, {{"condition", "3_4"}, {"text", "不该说的话"}});
    arm(0);
    // A loop still alive would ask again after 10 to 12 s, so 40 s would show several requests and
    // not just one.
    advance(40);
    EXPECT_EQ(sentTo("/apinew/WaitInteract"), 1);
    EXPECT_TRUE(said.empty());
}

TEST_F(IdleTest, TheVoicePathNeverStartsAMagicShowNorReadsTheTime) {
    // Hands the reply over directly, as the voice path does, without an idle request. It carries
    // both a magic show and a time, the two things this path must leave alone.
    idle().interact(json{{"code", 200}, {"data", {{"type", 5}, {"details", {{"condition", "5_1"}}}, {"time", 1}}}});
    advance(20);
    EXPECT_TRUE(logged("interact type=5"));
    EXPECT_FALSE(shown("MainCanvas/statedisplay")) << "no magic show";
    EXPECT_EQ(sentTo("/apinew/WaitInteract"), 0);
    // The same reply through the idle request starts the magic show.
    queue(5, {{"condition", "5_1"}});
    arm(0);
    EXPECT_TRUE(runUntil([&] { return idle().doingMagic(); }));
    EXPECT_TRUE(shown("MainCanvas/statedisplay"));
}

TEST_F(IdleTest, AFailedRequestOrAnUnsuccessfulReplyStopsTheLoop) {
    for (const char* kind : {"garbage", "http500", "drop", "invalid_token"}) {
        SCOPED_TRACE(kind);
        sent.clear();
        logs->clear();
        failNext("/apinew/WaitInteract", kind);
        arm(0);
        // As long as several rounds of the loop, so a retry or a new arming after the failure
        // would show in the count.
        advance(40);
        EXPECT_EQ(sentTo("/apinew/WaitInteract"), 1);
        EXPECT_TRUE(said.empty());
        if (std::string(kind) == "http500" || std::string(kind) == "drop") {
            EXPECT_TRUE(runUntil([&] {
                // rfind with position 0 tests for a line that starts with the text, so a mention
                // further along in a line does not count.
                for (auto& l : logs->lines())
                    if (l.text.rfind("WaitInteract>>> ", 0) == 0) return true;
                return false;
            }));
        }
    }
    // A stalled reply is still handled when it comes, even after a cancel.
    queue(3, {{"condition", "3_2"}, {"text", "我等了好久呀"}});
    admin("fault/clear", json::object());
    fault("/apinew/WaitInteract", "stall", 1, 2000);
    sent.clear();
    arm(0);
    // The request has left by now, at 9 s at the latest, and its reply is still held back, so the
    // cancel comes between the two.
    advance(9.1);
    idle().cancelWaitInteractFun();
    // The clock is held on the wire: the line re-arms the timer, whose next request would
    // otherwise bring a line that cancels this one before its synthesis is in.
    ASSERT_TRUE(runUntilReplied([&] { return !said.empty(); }, 20));
    EXPECT_EQ(said[0].second, "我等了好久呀");
}

TEST_F(RoutineTest, ALineComesWithTheBodyMotionOfTheLevel) {
    // Each level has its own body rig, motion and length. The motion is matched by its beginning
    // only, so a longer state name also passes.
    struct Case {
        int level;
        const char* body;  // the body rig
        const char* motion;
        double seconds;
    } cases[] = {{2, "player1-5/P3/P3body", "Body1", 6},
                 {3, "player1-5/P4/P4body", "Hand3", 6},
                 {4, "player1-5/P7/P7body", "Hand2", 3},
                 {5, "player1-5/P9/P9body", "Angry", 3}};
    for (auto c : cases) {
        SCOPED_TRACE(c.level);
        account({{"level", c.level}});
        startMainScene();
        ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> D: the greeting has finished"); }));
        // The growth summary, which the timer reads the level from, is in.
        ASSERT_TRUE(runUntil([&] { return UserFirstInfo::Instance() && UserFirstInfo::Instance()->level == c.level; }));
        advanceReplied(1);  // the greeting's line is said
        // The greeting's line and motions are no part of the case, and the wait below looks at the
        // last line said.
        said.clear();
        queue(3, {{"condition", "3_1"}, {"text", "一起玩吧"}});
        motions.clear();
        const double armed = eng->time();
        WaitInteractMgr::Instance()->askToInvokeWaitInteract(0);
        ASSERT_TRUE(runUntilReplied([&] { return !said.empty() && said.back().second == "一起玩吧"; }));
        // The motion starts with the asking of the line; its clip follows the synthesis.
        const double asked = lineAskedSince(armed);
        ASSERT_GE(asked, armed);
        auto* body = obj(c.body);
        EXPECT_TRUE(body->activeSelf());
        EXPECT_FALSE(body->parent()->child(0)->activeSelf()) << "the expression rig is hidden";
        bool played = false;
        for (auto& m : motions) played |= m.rfind(std::string(c.body) + " " + c.motion, 0) == 0;
        EXPECT_TRUE(played) << ::testing::PrintToString(motions);
        // It lasts its time, then the rig goes back to an idle motion.
        motions.clear();
        // Time has passed since the line was asked for, so only the rest is run. For a 6 s motion
        // the checks fall 5.7 and 6.1 s after the asking: no new motion before the end, one after
        // it.
        advance(asked + c.seconds - 0.3 - eng->time());
        EXPECT_TRUE(motions.empty()) << ::testing::PrintToString(motions);
        advance(0.4);
        EXPECT_FALSE(motions.empty());
        // The line has armed the timer again; it is stopped so that it cannot act while the next
        // level is started.
        WaitInteractMgr::Instance()->cancelWaitInteractFun();
        logs->clear();
    }
}

TEST_F(IdleTest, ALineComesWithTheMovementOfTheLevel) {
    // Condition 3_3 asks for a movement, seen on the head rig of level 1, where the 3_1 lines of
    // the other cases use a body motion. The second reply ends the loop.
    queue(3, {{"condition", "3_3"}, {"text", "一起玩吧"}});
    queue(3, {{"condition", "3_4"}, {"text", "x"}});
    arm(0);
    ASSERT_TRUE(runUntil([&] { return !said.empty(); }));
    advance(0.2);
    EXPECT_EQ(WaitInteractMgr::Instance()->ctrl()->level, 1);
    bool hello = false;
    for (auto& m : motions) hello |= m.find("player1-5/P1/P1head") == 0 && m.find("hello") != std::string::npos;
    EXPECT_TRUE(hello) << ::testing::PrintToString(motions);
}

TEST_F(IdleTest, AfterALevelUpTheLineMovesTheNewModel) {
    queue(3, {{"condition", "3_1"}, {"text", "一起玩吧"}});
    arm(0);
    ASSERT_TRUE(runUntilReplied([&] { return !said.empty(); }, 20));
    // Stops the timer the first line has armed and lets 7 s pass, so that the first line's motion
    // does not mix with the one looked for after the change of level.
    idle().cancelWaitInteractFun();
    advance(7);
    // Only the stored level changes and the scene is not loaded again, so the second line has to
    // read the level when it is spoken. P3 is the rig of level 2, as in the table of levels above.
    UserFirstInfo::Instance()->level = 2;  // as a level-up leaves it
    said.clear();
    motions.clear();
    queue(3, {{"condition", "3_1"}, {"text", "再玩一次"}});
    arm(0);
    ASSERT_TRUE(runUntilReplied([&] { return !said.empty(); }, 20));
    advance(0.2);
    bool moved = false;
    for (auto& m : motions) moved |= m.rfind("player1-5/P3/P3body Body1", 0) == 0;
    EXPECT_TRUE(moved) << ::testing::PrintToString(motions);
}

}  // namespace
