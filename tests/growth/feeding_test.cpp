// Feeding Pibo and its evolution, in the authored main scene against pibo-server on loopback:
// the face cover, the full day, the refusal, the staged level-up, the level view, the way back
// to level 1 and what each fault of the backend's routes leaves behind.
#include <optional>

#include "app/character/PiboMatMgr.h"
#include "app/character/Utils.h"
#include "app/frame/GlobalConfig.h"
#include "app/growth/EnergonCtrl.h"
#include "app/growth/GroupUIManager.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Camera.h"
#include "engine/anim/PlayableDirector.h"
#include "engine/log/EventLog.h"
#include "engine/net/HttpRequest.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/StartupFixture.h"

namespace {

using engine::GameObject;
using nlohmann::json;

const char* kMobile = "13800000000";  // the demo child: level 1, two blocks to the next level
const char* kEat = "/apinew/Eat";
// The feed button sits on this object itself, while icon_bar, icon_cover, icon_lightning and
// num/Text are looked up as children by appending to this path.
const char* kView = "MainCanvas/HUD/EnergonCtrl/View";

// The tests follow one pattern: seed the account, start the scene, tap the widget, then compare
// the model objects, the widgets and the server's request log. Elapsed times are measured on the
// engine clock from a recorded moment, such as the reply or the request for a spoken line, so a
// slow start does not shift the stage checks.
class FeedingTest : public StartupFixture {
protected:
    // Motions played since start() hooked onPlay, in order. SetUp() does not clear them, so a test
    // that restarts the app or wants just the motions of one tap has to clear the list itself.
    std::vector<engine::MotionEvent> motions;

    // The synthesis requests of lines: clock time and what was sent (form values and raw body).
    std::vector<std::pair<double, std::string>> synthesis;

    // The base set-up has to run first, because the send hook is installed on the engine it
    // provides. Tests also call TearDown() and SetUp() by hand to restart the app within one test.
    void SetUp() override {
        StartupFixture::SetUp();
        synthesis.clear();  // cases set up again in one test start afresh
        eng->http().onSend = [this](const engine::HttpRequest& r) {
            if (r.url().find("/speech/v2/tts") == std::string::npos && r.url().find("/ttsapi") == std::string::npos)
                return;
            // Form values and raw body are joined into one text so that timeAsked() can find a
            // line by substring search, whichever way the speech route carries it.
            std::string what;
            for (auto& f : r.fields()) what += f.value + "\n";
            if (r.hasRawBody()) what += r.encodeBody().bytes;
            synthesis.emplace_back(eng->time(), what);
        };
    }
    // Both hooks capture this fixture, so they are removed before the base tears the rest down.
    // Otherwise a request or motion during the teardown could still write into the lists.
    void TearDown() override {
        eng->http().onSend = nullptr;
        engine::AnimationSystem::current().onPlay = nullptr;
        StartupFixture::TearDown();
    }

    // The demo child's state on the server before the app starts.
    void seed(json state) {
        // The mobile number is overwritten here, so a test gives just the fields it cares about. A
        // failed ASSERT in this helper returns from the helper alone, and the calling test runs on
        // with the failure recorded.
        state["mobile"] = kMobile;
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Post("/__admin/account", state.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no reply"));
    }
    // The main scene up to the growth summary on the widgets (with `fed`, on the feeding widget).
    void start(json state = json::object(), bool fed = true) {
        // The order matters: the account must be on the server before the scene asks for it, and
        // the motion hook must be in place before loading so that the greeting's motions are
        // recorded too.
        seed(state);
        engine::AnimationSystem::current().onPlay = [this](const engine::MotionEvent& m) { motions.push_back(m); };
        eng->scenes().loadScene("LoadScene");
        sendToken();
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
        ASSERT_TRUE(runUntil([&] {
            // Without `fed` the feeding widget cannot be waited for, so the server's request log
            // is used. The route is asked once for the experience period and once more for the
            // growth summary, hence two requests. This proves that the second request was sent,
            // not that its reply has been applied.
            return fed ? logs->contains("执行了") : requests("/apinew/UserGetUserFirst").size() >= 2;
        })) << "the growth summary never reached the widgets";
        eng->runFor(0.6);  // the day bar's tween
    }
    // EXPECT is used because an ASSERT cannot return from a function with a value. Without a reply
    // the list is empty, so a check for an empty list would hold by itself, but the test has
    // already failed here.
    std::vector<json> requests(const std::string& path) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get(("/__admin/requests?path=" + path).c_str());
        EXPECT_TRUE(res && res->status == 200);
        return res ? json::parse(res->body)["data"]["requests"].get<std::vector<json>>() : std::vector<json>{};
    }
    // "name=value" in the order sent; the token by its name only (the log masks it).
    static std::vector<std::string> fieldsOf(const json& request) {
        std::vector<std::string> out;
        for (auto& f : request["fields"])
            out.push_back(f["name"] == "token" ? "token"
                                               : f["name"].get<std::string>() + "=" + f["value"].get<std::string>());
        return out;
    }
    // The fault is injected with a count of 1. Only a stall needs a duration and gets 1500 ms,
    // which is long enough for a test to see the state while the reply is still out.
    void inject(const std::string& path, const std::string& kind) { fault(path, kind, 1, kind == "stall" ? 1500 : 0); }
    void clearFaults() {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Post("/__admin/fault/clear", "{}", "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    // Spoken lines are split by their "frame" flag, so a test can tell a line said with the reply
    // frame from one said without it. The result covers everything since the event log was last
    // cleared.
    std::vector<std::string> said(bool withFrame) {
        std::vector<std::string> out;
        for (auto& e : eng->events().ofKind("say"))
            if (e["frame"] == withFrame) out.push_back(e["text"]);
        return out;
    }
    bool saidLine(const std::string& line) {
        for (auto& e : eng->events().ofKind("say"))
            if (e["text"] == line) return true;
        return false;
    }
    // The first match wins, so a line repeated later keeps its earliest time. A line that was not
    // said gives nullopt, which stays distinct from a line said at time 0.
    std::optional<double> timeSaid(const std::string& line) {
        for (auto& e : eng->events().ofKind("say"))
            if (e["text"] == line) return e["t"].get<double>();
        return std::nullopt;
    }
    // When Pibo was asked to say `line`: its synthesis request, or its start when the clip was
    // cached. The `say` itself follows the reply, a few frames later.
    std::optional<double> timeAsked(const std::string& line) {
        // The requests are in sending order, so this is the first time the line was asked for. A
        // cached clip sends no request, and then the search falls through to the `say` event.
        for (auto& [t, what] : synthesis)
            if (what.find(line) != std::string::npos) return t;
        return timeSaid(line);
    }
    bool played(const std::string& path, const std::string& state) {
        for (auto& m : motions)
            if (m.path == path && m.state == state) return true;
        return false;
    }

    engine::Button& feedButton() { return *find(kView)->getComponent<engine::Button>(); }
    void feed() { ASSERT_TRUE(feedButton().click()) << "the feeding widget does not take the tap"; }
    // The button is off from the tap until the feeding ends, so this is also true before any tap.
    // It means "done" only when it is asked after feed().
    bool feedingDone() { return feedButton().interactable(); }
    float dayBar() { return find(std::string(kView) + "/icon_bar")->getComponent<engine::Image>()->fillAmount(); }
    std::string blocksShown() { return find(std::string(kView) + "/num/Text")->getComponent<engine::Text>()->text(); }
    std::string levelShown() {
        return find("MainCanvas/HUD/SimplePlayerInfo/View/level/Text")->getComponent<engine::Text>()->text();
    }
    engine::Material& cover() { return *pibo::PiboMatMgr::Instance()->piboMats->coverTranspMat; }
    pibo::UserFirstInfo& first() { return *pibo::UserFirstInfo::Instance(); }
    pibo::GroupUIManager& growth() { return *pibo::GroupUIManager::Instance(); }
    pibo::WaitInteractMgr& idle() { return *pibo::WaitInteractMgr::Instance(); }
    engine::CanvasGroup& mainCanvas() { return *find("MainCanvas")->getComponent<engine::CanvasGroup>(); }

    // Feeds one block and waits until the widget takes taps again.
    void feedAndSettle() {
        // The wait relies on the tap switching the button off at once. If that happened a tick
        // later, the condition would hold on the first check and the wait would end before the
        // feeding had begun.
        feed();
        ASSERT_TRUE(runUntil([&] { return feedingDone(); })) << "the feeding never ended";
    }
    // Ticks until the evolution line; its clock time.
    double untilEvolving() {
        // The wait is for the spoken line, but the returned time is that of its request, because
        // the evolution's stages count from there. Callers add 4.5, 7.5, 10.5 and 15.5 s to it.
        // The fallback of 0 is reached only when the line never came, which has already failed the
        // test.
        EXPECT_TRUE(runUntilReplied([&] { return timeSaid("能量补充完毕,Pibo正在进化").has_value(); }));
        return timeAsked("能量补充完毕,Pibo正在进化").value_or(0);
    }
    // Ticks to `t` on the clock.
    void runTo(double t) {
        // A time that has already passed is left alone instead of becoming a negative run.
        if (t > eng->time()) eng->runFor(t - eng->time());
    }
    // The same, with the clock held while a request is on the wire (see runUntilReplied).
    void runToReplied(double t) {
        // The clock is a sum of many small ticks, so the tiny tolerance keeps a rounding error
        // from costing one more tick.
        runUntilReplied([&] { return eng->time() >= t - 1e-9; }, 30);
    }
};

// One frame. Adding it to a stage's time lands just after the stage has happened, and subtracting
// it lands just before, so a pair of checks pins a change to its moment.
constexpr double kTick = 1.0 / 60;

TEST_F(FeedingTest, TheFaceCoverTurnsBlueWithTheThirdBlockOfTheDay) {
    // One block is already eaten, so the two feedings below bring the day's count to 2 and then 3,
    // crossing the step from grey to blue exactly once.
    start({{"power", 5}, {"eatenToday", 1}, {"levelUp", 0}, {"level", 4}});
    const engine::Color grey{0.7264151f, 0.7264151f, 0.7264151f, 1};
    const engine::Color blue{0.03631186f, 0.05092658f, 0.4528302f, 1};
    EXPECT_EQ(cover().getColor("_EmissionColor"), grey);  // from the growth summary at start
    EXPECT_EQ(cover().getTexture("_EmissionMap"), "coverTex1");

    feed();
    ASSERT_TRUE(runUntil([&] { return first().energonEat == 2; }));
    // While Pibo glows the cover is twice as bright; when the glow ends the day's cover follows.
    ASSERT_TRUE(runUntil([&] { return cover().getColor("_EmissionColor").r > 1.4f; }));
    // The grey of 0.7264 doubled is 1.4528. Waiting for a red value above 1.4 therefore finds the
    // glow and cannot be met by the plain grey cover.
    EXPECT_FLOAT_EQ(cover().getColor("_EmissionColor").r, 2 * grey.r);
    ASSERT_TRUE(runUntil([&] { return feedingDone(); }));
    EXPECT_EQ(cover().getColor("_EmissionColor"), grey);
    EXPECT_EQ(cover().getTexture("_EmissionMap"), "coverTex2");

    feedAndSettle();
    EXPECT_EQ(first().energonEat, 3);
    EXPECT_EQ(cover().getColor("_EmissionColor"), blue);
    EXPECT_EQ(cover().getTexture("_EmissionMap"), "coverTex5");
}

TEST_F(FeedingTest, TheFaceCoverTableForEveryCountOfTheDay) {
    start();
    const engine::Color grey{0.7264151f, 0.7264151f, 0.7264151f, 1};
    const engine::Color blue{0.03631186f, 0.05092658f, 0.4528302f, 1};
    struct Case {
        int eaten;
        engine::Color color;
        const char* texture;
    };
    for (auto c : {Case{0, grey, "coverTex0"}, Case{1, grey, "coverTex1"}, Case{2, grey, "coverTex2"},
                   Case{3, blue, "coverTex5"}, Case{4, blue, "coverTex5"}, Case{5, blue, "coverTex5"}}) {
        SCOPED_TRACE(c.eaten);
        // The count is written straight into the growth data and the cover refreshed by hand, so
        // the table covers all six counts without feeding. From 3 upwards the same blue and the
        // same texture stay.
        first().energonEat = c.eaten;
        pibo::EnergonCtrl::Instance()->updateFaceCoverByNumEat();
        EXPECT_EQ(cover().getColor("_EmissionColor"), c.color);
        EXPECT_EQ(cover().getTexture("_EmissionMap"), c.texture);
    }
}

TEST_F(FeedingTest, TheFifthBlockFillsTheDayAndTheSixthIsRefusedWithoutARequest) {
    // Four of five blocks give a day bar of 4 / 5 = 0.8. The fifth brings it to 1.0 and shows the
    // lightning icon, which stays hidden below a full day.
    start({{"power", 5}, {"eatenToday", 4}, {"level", 3}, {"levelUp", 0}});
    EXPECT_FLOAT_EQ(dayBar(), 0.8f);
    EXPECT_FALSE(find(std::string(kView) + "/icon_lightning")->activeSelf());

    feed();
    EXPECT_FALSE(feedButton().interactable()) << "one feeding at a time";
    ASSERT_TRUE(runUntil([&] { return first().energonEat == 5; }));
    EXPECT_EQ(blocksShown(), "4");
    // The bar moves by a half-second tween after the reply, so its final value can be compared
    // only after that time and one tick more.
    eng->runFor(0.5 + kTick);
    EXPECT_FLOAT_EQ(dayBar(), 1.0f);
    EXPECT_TRUE(find(std::string(kView) + "/icon_lightning")->activeSelf());
    ASSERT_TRUE(runUntil([&] { return feedingDone(); }));

    // The request count is taken and the motions are cleared before the refused tap. That way the
    // checks below see just this tap and not the feeding that filled the day.
    const size_t sent = requests(kEat).size();
    motions.clear();
    feed();
    eng->runFor(0.5);
    EXPECT_EQ(requests(kEat).size(), sent) << "a full day asks nothing";
    EXPECT_TRUE(runUntilReplied([&] { return saidLine("今天能量已满，不可再补充"); }));
    EXPECT_TRUE(played("player1-5/P4/P4head/P4_normal", "Angry1")) << "level 3 refuses with Angry1";
    EXPECT_TRUE(feedButton().interactable());
}

TEST_F(FeedingTest, ATapBeforeTheGrowthSummaryArrivesSaysNothingAndFeedingWorksOnceItIsIn) {
    // start() cannot be used here because it waits for the growth summary, and this test needs the
    // time before the summary arrives. Seeding and loading are done step by step instead.
    seed({{"power", 3}, {"eatenToday", 0}});
    {
        // The experience period's ask passes; the growth summary's own is held on the wire.
        httplib::Client c("127.0.0.1", server->port());
        json body = {
            {"path", "/apinew/UserGetUserFirst"}, {"kind", "stall"}, {"count", 1}, {"stall_ms", 1500}, {"skip", 1}};
        auto res = c.Post("/__admin/fault", body.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    stalledPath = "/apinew/UserGetUserFirst";
    eng->scenes().loadScene("LoadScene");
    sendToken();
    ASSERT_TRUE(runUntil([&] { return logs->contains("InitIE>>> D: the greeting has finished"); }));
    advanceReplied(0.5);
    // This is the precondition of the whole test: if the summary were already in, the tap below
    // would be an ordinary feeding.
    ASSERT_FALSE(first().arrived);
    // The greeting has been spoken by now. Without clearing it, the checks for silence below would
    // find its line.
    eng->events().clear();
    feed();
    advanceReplied(1);  // a line's synthesis would be in by now
    EXPECT_TRUE(said(true).empty()) << "no 能量块不足 to a child who has blocks";
    EXPECT_TRUE(said(false).empty());
    EXPECT_TRUE(requests(kEat).empty());
    stalledPath.clear();
    ASSERT_TRUE(runUntil([&] { return logs->contains("执行了"); }));
    eng->runFor(0.6);
    feedAndSettle();
    // Exactly one request shows that the early tap was dropped rather than kept and sent once the
    // summary arrived.
    EXPECT_EQ(requests(kEat).size(), 1u);
}

TEST_F(FeedingTest, RefusalsByLevelAndNoBlocksAskNothing) {
    struct Case {
        const char* name;
        json state;
        std::vector<std::string> lines;  // one of them is said
        std::optional<bool> frame;       // with the reply frame or without
        std::string rig;                 // where the motion plays
        std::string statePrefix;
    };
    const std::vector<Case> cases = {
        {"no blocks", {{"power", 0}, {"eatenToday", 0}}, {"能量块不足"}, true, "", ""},
        {"level 1 full",
         {{"power", 3}, {"eatenToday", 5}, {"level", 1}},
         {"今天能量已满，不可再补充"},
         false,
         "player1-5/P1/P1head/P1_normal",
         "Angry2"},
        {"level 2 full",
         {{"power", 3}, {"eatenToday", 5}, {"level", 2}},
         {"今天能量已满，不可再补充"},
         false,
         "player1-5/P3/P3head/P3_normal",
         "Angry2"},
        // From level 4 the line has the Youdao voice, which shows the reply frame; whether it is
        // still up when the clip starts depends on the greeting's line ending first (left open).
        {"level 5 full",
         {{"power", 3}, {"eatenToday", 5}, {"level", 5}},
         {"今天能量已满，不可再补充", "可以了，不要了", "再补充的话，Pibo会出问题的"},
         std::nullopt,
         "player1-5/P9/P9head/P9_normal",
         "Angry"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh app, since the account has to be seeded before the scene loads.
        // The pair stays balanced with the framework's own calls: its SetUp() is undone first, and
        // its TearDown() ends the last row.
        TearDown();
        SetUp();
        start(c.state);
        runToReplied(eng->time() + 0.5);  // the greeting's line is said before the count
        eng->events().clear();
        motions.clear();
        const size_t sent = requests(kEat).size();
        feed();
        eng->runFor(0.5);
        EXPECT_EQ(requests(kEat).size(), sent);
        ASSERT_TRUE(runUntilReplied([&] { return !said(true).empty() || !said(false).empty(); }));
        // `lines` holds what was said with the expected frame and `other` the rest, which must be
        // empty. When the frame is left open, both lists are merged and `other` is emptied, so the
        // line counts either way but still has to be the only one.
        auto lines = said(c.frame.value_or(true)), other = said(!c.frame.value_or(true));
        if (!c.frame) lines.insert(lines.end(), other.begin(), other.end()), other.clear();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(std::find(c.lines.begin(), c.lines.end(), lines[0]), c.lines.end()) << lines[0];
        EXPECT_TRUE(other.empty());
        if (!c.rig.empty()) {
            bool angry = false;
            // rfind with position 0 tests for a prefix. "Angry" at level 5 thus accepts any
            // numbered variant, while "Angry2" at levels 1 and 2 pins one.
            for (auto& m : motions) angry |= m.path == c.rig && m.state.rfind(c.statePrefix, 0) == 0;
            EXPECT_TRUE(angry);
        }
    }
    // At level 5 the refusal shows the expression rig of the model that is shown.
    EXPECT_TRUE(find("player1-5/P9/P9head")->activeInHierarchy());
    EXPECT_FALSE(find("player1-5/P9/P9body")->activeSelf());
}

TEST_F(FeedingTest, TheBlockFliesFromTheWidgetPiboGlowsAndTheNumberRisesToTheLevelWidget) {
    start({{"power", 3}, {"eatenToday", 0}, {"level", 1}, {"levelUp", 0}});
    feed();
    ASSERT_TRUE(runUntil([&] { return first().energonEat == 1; }));
    // The count rises when the reply is applied, so this is the moment the block sets off and the
    // base for checking its flight time.
    const double replied = eng->time();
    EXPECT_EQ(blocksShown(), "2");
    EXPECT_FALSE(idle().isInvoking("waitInteract"));
    EXPECT_TRUE(idle().block) << "idle interaction waits while Pibo eats";
    // The block sets off from the widget's cover icon on the screen, towards Pibo.
    GameObject* block = find("Content/EnergonFB");
    ASSERT_NE(block, nullptr);
    // The icon lives in canvas coordinates and the block in the 3D world. Both are converted to
    // screen positions to be compared, and 30 units of room allow for the block's first tick of
    // movement.
    const engine::Vec2 icon = engine::RectTransform::canvasToScreen(
        engine::RectTransform::canvasPositionOf(*find(std::string(kView) + "/icon_cover")));
    eng->runFor(kTick);
    const engine::Vec3 onScreen = engine::Camera::main()->worldToScreen(block->worldPosition());
    EXPECT_NEAR(onScreen.x, icon.x, 30);
    EXPECT_NEAR(onScreen.y, icon.y, 30);
    EXPECT_GT(onScreen.z, 0) << "in front of the camera";
    EXPECT_FLOAT_EQ(block->transform.localScale.x, 0.3f);

    // The block lands after a second; Pibo acts and the number rises for 3.5 s more.
    ASSERT_TRUE(runUntilReplied([&] { return saidLine("我感觉充满力量") || saidLine("我感觉变强了"); }));
    // Pibo says one of two lines, so the second is tried when the first was never asked for. The
    // later offsets in this test are counted from this time.
    const double landed = timeAsked("我感觉充满力量").value_or(timeAsked("我感觉变强了").value_or(0));
    EXPECT_NEAR(landed - replied, pibo::EnergonCtrl::kJumpSeconds, 2 * kTick);
    EXPECT_TRUE(played("player1-5/P1/P1head/P1_happy", "hello"));
    EXPECT_EQ(find("Content/EnergonFB"), nullptr);

    // Level 1 glows on the level-9 body material and its bright map.
    auto& mats = *pibo::PiboMatMgr::Instance()->piboMats;
    // During the glow the emission value is the usual one divided by 3.249, so 2.996 becomes about
    // 0.922, together with the brighter map. The end of the test checks that both the value and
    // the map are put back.
    EXPECT_NEAR(mats.lv9BodyMat->getColor("_EmissionColor").r, 2.996079f / 3.2490096f, 1e-5);
    EXPECT_EQ(mats.lv9BodyMat->getTexture("_EmissionMap"), "lv9BodyEmTex2");
    EXPECT_EQ(mats.lv9HeadMat->getTexture("_EmissionMap"), "lv9HeadEmTex2");
    GameObject* fx = find("Content/EnergonPowerGroup");
    GameObject* num = find("MainCanvas/ExpNumFB");
    ASSERT_NE(num, nullptr);
    EXPECT_EQ(num->transform.localPosition, (engine::Vec3{0, 200, 0}));
    runTo(landed + 0.5 + kTick);
    EXPECT_TRUE(fx->activeSelf());
    EXPECT_EQ(fx->transform.localPosition, (engine::Vec3{0, 0.3f, 0.6f}));
    EXPECT_FLOAT_EQ(num->transform.localScale.x, 1);
    EXPECT_FLOAT_EQ(num->getComponent<engine::CanvasGroup>()->alpha(), 1);
    // One tick before 2.5 s the rise from 200 to 300 is almost complete but not quite, hence the
    // tolerance of 10.
    runTo(landed + 2.5 - kTick);
    EXPECT_NEAR(num->transform.localPosition.y, 300, 10) << "up by 100 from 2 s";
    runTo(landed + 3.0 + kTick);
    const engine::Vec2 widget = engine::RectTransform::canvasPositionOf(*find("MainCanvas/HUD/SimplePlayerInfo/View"));
    EXPECT_NEAR(num->transform.localPosition.x, widget.x, 1);
    EXPECT_NEAR(num->transform.localPosition.y, widget.y, 1);
    EXPECT_NEAR(num->transform.localScale.x, 0.3f, 1e-3);
    runTo(landed + 3.5 + 2 * kTick);
    EXPECT_EQ(find("MainCanvas/ExpNumFB"), nullptr);
    EXPECT_FALSE(fx->activeSelf());
    EXPECT_NEAR(mats.lv9BodyMat->getColor("_EmissionColor").r, 2.996079f, 1e-5) << "the glow is over";
    EXPECT_EQ(mats.lv9BodyMat->getTexture("_EmissionMap"), "lv9BodyEmTex");
}

// Two timers run after the landing. The widget takes taps again after 2 s, but the number reaches
// the level widget only at 3.5 s, and the bar then needs one second more. With one of two blocks
// eaten the bar goes from 0 to 0.5.
TEST_F(FeedingTest, ABlockThatKeepsTheLevelOnlyMovesTheLevelWidget) {
    start({{"power", 3}, {"eatenToday", 0}, {"level", 1}, {"levelUp", 0}});
    auto* bar = find("MainCanvas/HUD/SimplePlayerInfo/View/bar")->getComponent<engine::Image>();
    feed();
    ASSERT_TRUE(runUntilReplied([&] { return saidLine("我感觉充满力量") || saidLine("我感觉变强了"); }));
    const double landed = timeAsked("我感觉充满力量").value_or(timeAsked("我感觉变强了").value_or(0));
    runTo(landed + 1.9);
    EXPECT_FALSE(feedingDone());
    runTo(landed + 2 + kTick);
    EXPECT_TRUE(feedingDone());
    EXPECT_TRUE(played("player1-5/P1/P1head/P1_happy", "Happy1"));
    EXPECT_FALSE(idle().block);
    runTo(landed + 3.4);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.0f) << "the level widget waits for the number";
    runTo(landed + 3.5 + 1 + 2 * kTick);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.5f);
    EXPECT_EQ(levelShown(), "1");
    EXPECT_FALSE(saidLine("能量补充完毕,Pibo正在进化"));
    EXPECT_FALSE(growth().ISUPDATING);
}

TEST_F(FeedingTest, ALevelRiseRunsTheEvolutionAndEndsWithTheBannerOfBothLevels) {
    // With two blocks to the next level, a progress of 50 is one block short, so a single feeding
    // brings the rise.
    start({{"power", 3}, {"eatenToday", 0}, {"level", 1}, {"levelUp", 50}});
    feed();
    const double t0 = untilEvolving();
    auto* director = find("player1-5/UpdateTimeLine")->getComponent<engine::PlayableDirector>();
    EXPECT_TRUE(director->isPlaying());
    // 256 is bit 8 alone, so the camera draws one layer during the evolution. The -1 checked at
    // the end has every bit set and draws all layers again.
    EXPECT_EQ(engine::Camera::main()->cullingMask(), 256);
    EXPECT_FALSE(mainCanvas().interactable());
    EXPECT_TRUE(growth().ISUPDATING);
    // The growth data already holds level 2 from the feeding reply, while the player's own level
    // changes only after the separate write has succeeded, as checked further down.
    EXPECT_EQ(first().level, 2);
    eng->runFor(1 + kTick);
    EXPECT_FLOAT_EQ(mainCanvas().alpha(), 0.0f);

    // The new model after 4.5 s.
    runTo(t0 + 4.5 - kTick);
    EXPECT_TRUE(find("player1-5/P1")->activeSelf());
    runTo(t0 + 4.5 + kTick);
    EXPECT_FALSE(find("player1-5/P1")->activeSelf());
    EXPECT_TRUE(find("player1-5/P3")->activeSelf());

    // Three seconds on it cheers and the level is written, fields in order.
    runTo(t0 + 7.5 + kTick);
    EXPECT_TRUE(played("player1-5/P3/P3head/P3_happy", "happy3"));
    ASSERT_TRUE(runUntil([&] { return logs->contains("update success"); }));
    auto writes = requests("/api/UpdateAttr");
    ASSERT_EQ(writes.size(), 1u);
    // Comparing the whole list checks the order of the fields as well as their values.
    EXPECT_EQ(fieldsOf(writes[0]), (std::vector<std::string>{"hp=-1", "mp=-1", "op=-1", "level=2", "token"}));
    EXPECT_EQ(pibo::PlayerInfo::Instance()->playerData()->level, "2");

    // The banner of the old and the new level after three more seconds, for five.
    runTo(t0 + 10.5 + kTick);
    EXPECT_TRUE(runUntilReplied([&] { return saidLine("Pibo进化成功!"); }));
    GameObject* banner = find("PopupCanvas/GroupUI");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->find("mgr/left")->getComponent<engine::Image>()->sprite(), "Textures/GroupSystem/level-1");
    EXPECT_EQ(banner->find("mgr/right")->getComponent<engine::Image>()->sprite(), "Textures/GroupSystem/level-2");
    EXPECT_FALSE(idle().isInvoking("waitInteract")) << "idle interaction is held the whole evolution";
    EXPECT_TRUE(idle().block);

    runTo(t0 + 15.5 + kTick);
    eng->runFor(kTick);  // the banner goes at the end of the tick
    EXPECT_EQ(find("PopupCanvas/GroupUI"), nullptr);
    EXPECT_EQ(engine::Camera::main()->cullingMask(), -1);
    EXPECT_TRUE(mainCanvas().interactable());
    EXPECT_FALSE(growth().ISUPDATING);
    EXPECT_FALSE(idle().block);
    EXPECT_FALSE(pibo::EnergonCtrl::Instance()->up);
    eng->runFor(1 + kTick);
    EXPECT_FLOAT_EQ(mainCanvas().alpha(), 1.0f);
    EXPECT_EQ(levelShown(), "2");

    // The next feeding acts on the new model.
    feedAndSettle();
    EXPECT_TRUE(played("player1-5/P3/P3body", "Hand4"));
}

TEST_F(FeedingTest, ASecondLevelUpWhileOneRunsOnlyLogs) {
    start({{"power", 3}, {"eatenToday", 0}, {"level", 1}, {"levelUp", 50}});
    feed();
    const double t0 = untilEvolving();
    int done = 0;
    // The second call returns without starting anything, and its callback is not kept for the end
    // of the running evolution either.
    growth().UpdateLevel([&] { ++done; });
    EXPECT_TRUE(logs->contains("正在升级中"));
    // The evolution ends 15.5 s after its line, so at 16 s a second one queued behind it would
    // have shown itself.
    runTo(t0 + 16);
    EXPECT_EQ(done, 0);
    int evolving = 0;
    for (auto& e : eng->events().ofKind("say")) evolving += e["text"] == "能量补充完毕,Pibo正在进化";
    EXPECT_EQ(evolving, 1);
    EXPECT_TRUE(find("player1-5/P3")->activeSelf());
    EXPECT_FALSE(find("player1-5/P4")->activeSelf()) << "one level, not two";
}

TEST_F(FeedingTest, TheTopLevelAndAClosedGrowthSayWhyAndKeepTheModel) {
    start({{"level", 5}});
    int done = 0;
    growth().UpdateLevel([&] { ++done; });
    EXPECT_TRUE(runUntilReplied([&] { return saidLine("已经是最高级"); }));
    EXPECT_FALSE(growth().ISUPDATING);
    EXPECT_FALSE(idle().block);

    // The level is still 5 here, yet the line below is not the one about the highest level. The
    // closed growth is therefore decided before the level is looked at.
    pibo::GlobalConfig::Instance()->isUpdatable = false;
    growth().UpdateLevel([&] { ++done; });
    EXPECT_TRUE(runUntilReplied([&] { return saidLine("能量不足,还不能升级呢!"); }));
    // Running longer than a whole evolution shows that neither call started one late: the callback
    // count, the model and the camera mask are unchanged.
    eng->runFor(16);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(find("player1-5/P9")->activeSelf());
    EXPECT_EQ(engine::Camera::main()->cullingMask(), -1);
}

TEST_F(FeedingTest, AtLevelFiveTheShownModelIsP9AndTheGreetingPlaysOnIt) {
    start({{"level", 5}, {"power", 2}, {"eatenToday", 0}});
    for (const char* m : {"P1", "P3", "P4", "P7"}) EXPECT_FALSE(find(std::string("player1-5/") + m)->activeSelf()) << m;
    EXPECT_TRUE(find("player1-5/P9")->activeSelf());
    // A custom-school level shows the custom model, even before the school flag is stored.
    pibo::PlayerInfo::Instance()->playerData()->level = "6";
    // Init() reads the player's level again and picks the shown model from it. Writing the level
    // alone changes nothing on the screen, so it is called after each write.
    growth().Init();
    EXPECT_EQ(pibo::Utils::Instance()->GetNowPlayer(), find("player1-5/custom"));
    pibo::PlayerInfo::Instance()->playerData()->level = "5";
    growth().Init();
    EXPECT_EQ(pibo::Utils::Instance()->GetNowPlayer(), find("player1-5/P9"));

    feedAndSettle();
    // An empty list would let the loop below pass without checking anything. Motions outside
    // player1-5 are skipped there, since other objects play motions too.
    ASSERT_FALSE(motions.empty());
    for (auto& m : motions)
        if (m.path.rfind("player1-5/", 0) == 0) {
            EXPECT_EQ(m.path.rfind("player1-5/P9/", 0), 0u) << m.path << " " << m.state;
        }
}

TEST_F(FeedingTest, FeedingFaultsLeaveTheStateAndTheWidgetUsable) {
    for (const char* kind : {"garbage", "http500", "drop"}) {
        SCOPED_TRACE(kind);
        TearDown();
        SetUp();
        start({{"power", 3}, {"eatenToday", 1}, {"level", 1}, {"levelUp", 0}});
        inject(kEat, kind);
        feed();
        // The log line marks the end of the failed request. The count and the blocks are changed
        // by a good reply only, so they must still read 1 and 3 two seconds later.
        ASSERT_TRUE(runUntil([&] { return logs->contains("reqEat>>> "); }));
        eng->runFor(2);
        EXPECT_TRUE(feedButton().interactable()) << "the widget takes the next tap";
        EXPECT_EQ(first().energonEat, 1);
        EXPECT_EQ(blocksShown(), "3");
        EXPECT_FALSE(idle().block);
        EXPECT_FALSE(saidLine("我感觉充满力量") || saidLine("我感觉变强了"));

        // The next tap feeds for real.
        clearFaults();
        feedAndSettle();
        EXPECT_EQ(first().energonEat, 2);
        EXPECT_EQ(blocksShown(), "2");
    }
}

TEST_F(FeedingTest, AStalledFeedingKeepsTheWidgetBusyAndThenFeeds) {
    start({{"power", 3}, {"eatenToday", 0}, {"level", 1}, {"levelUp", 0}});
    fault(kEat, "stall", 1, 1500);
    feed();
    eng->runFor(1);
    // After 1 s the reply, held for 1.5 s, is still out. The click is refused because the button
    // stays off, and the single request counted at the end confirms it.
    EXPECT_FALSE(feedButton().click()) << "no second request while one is out";
    ASSERT_TRUE(runUntil([&] { return first().energonEat == 1; }, 10));
    ASSERT_TRUE(runUntil([&] { return feedingDone(); }));
    EXPECT_EQ(requests(kEat).size(), 1u);
    EXPECT_EQ(blocksShown(), "2");
}

TEST_F(FeedingTest, AFailedLevelWriteKeepsTheOldLevelTextAndShowsNothing) {
    for (const char* kind : {"garbage", "http500", "drop", "invalid_token", "stall"}) {
        SCOPED_TRACE(kind);
        TearDown();
        SetUp();
        start({{"power", 3}, {"eatenToday", 0}, {"level", 1}, {"levelUp", 50}});
        inject("/api/UpdateAttr", kind);
        feed();
        const double t0 = untilEvolving();
        const bool late = std::string(kind) == "stall";  // answered for real, only later
        // For a stall the clock is not held, so the evolution runs on while the write is still
        // unanswered. The other faults are run with the clock held during requests, which keeps
        // the stages at their times.
        if (late)
            runTo(t0 + 16);
        else
            runToReplied(t0 + 16);
        if (late) {
            ASSERT_TRUE(runUntil([&] { return logs->contains("update success"); }));
        }
        EXPECT_EQ(logs->contains("update success"), late);
        // Only a confirmed write changes the stored level, so the faults leave "1" here. The level
        // widget follows the growth data instead and shows "2" in every row.
        EXPECT_EQ(pibo::PlayerInfo::Instance()->playerData()->level, late ? "2" : "1");
        EXPECT_TRUE(eng->events().ofKind("toast").empty());
        EXPECT_FALSE(growth().ISUPDATING);
        EXPECT_EQ(levelShown(), "2") << "the evolution itself went on";
    }
}

TEST_F(FeedingTest, BackToLevelOneOnlyOnARealSuccess) {
    struct Case {
        const char* fault;  // none: the server answers
        bool ok;
    };
    for (auto c : {Case{nullptr, true}, Case{"stall", true}, Case{"http500", false}, Case{"drop", false},
                   Case{"invalid_token", false}, Case{"garbage", false}}) {
        SCOPED_TRACE(c.fault ? c.fault : "answered");
        TearDown();
        SetUp();
        // The data directory stays: no reset left over from the row before.
        eng->settings().setInt(pibo::GroupUIManager::kLevelResetPending, 0);
        start({{"level", 3}, {"levelUp", 40}, {"power", 4}});
        if (c.fault) inject("/api.php/User/test3", c.fault);
        // The count is taken before the reset so that the growth summary's repeated request can be
        // told from those of the start-up. A failed reset must not ask for it again.
        const size_t firsts = requests("/apinew/UserGetUserFirst").size();
        growth().RecoveryInitLevel();
        // The model changes at once, before the backend has answered, so this holds for the
        // failing rows too.
        EXPECT_TRUE(find("player1-5/P1")->activeSelf());
        EXPECT_FALSE(find("player1-5/P4")->activeSelf());
        // This text is the common beginning of the success and the failure message, so the wait
        // ends on either and the checks below tell them apart.
        ASSERT_TRUE(runUntil([&] { return logs->contains("回退到第一阶段"); }));
        eng->runFor(1);
        EXPECT_EQ(logs->contains("回退到第一阶段成功"), c.ok);
        EXPECT_EQ(logs->contains("回退到第一阶段失败"), !c.ok);
        if (!c.ok) {
            EXPECT_EQ(requests("/apinew/UserGetUserFirst").size(), firsts);
            continue;
        }
        ASSERT_TRUE(runUntil([&] { return first().level == 1; }));
        auto sent = requests("/api.php/User/test3");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(fieldsOf(sent[0]), (std::vector<std::string>{"token", "power=-1", "exp=0", "level=1"}));
        eng->runFor(1.1);
        EXPECT_EQ(levelShown(), "1");
        // The reset sends power=-1, and the four seeded blocks are still there after it: only the
        // level and the experience start over.
        EXPECT_EQ(blocksShown(), "4");
    }
}

TEST_F(FeedingTest, TheLevelViewPagesThroughTheLevels) {
    start({{"level", 2}});
    growth().DisplayLevelInfo();
    GameObject* page = growth().GetGroupDisplayGO();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parent(), find("PopupCanvas"));
    EXPECT_TRUE(idle().block);
    eng->runFor(1 + kTick);
    EXPECT_FLOAT_EQ(page->getComponent<engine::CanvasGroup>()->alpha(), 1.0f);
    EXPECT_FLOAT_EQ(page->transform.localPosition.y, 0.0f);
    GameObject* display = growth().levelDisplayGO();
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->activeSelf());

    auto text = [&](const char* path) { return page->find(path)->getComponentInChildren<engine::Text>(true)->text(); };
    // Objects marked for destruction remain among the children until they are removed, so the
    // stars of the previous page have to be left out of the count.
    auto stars = [&] {
        int n = 0;
        for (auto& s : page->find("starcontent/Panel")->children()) n += !s->isMarkedForDestroy();
        return n;
    };
    GameObject* btn = page->find("GroupUpBtn");
    struct Page {
        int k;
        std::string button;
        bool icon, enabled;
    };
    auto expectPage = [&](const Page& p) {
        SCOPED_TRACE(p.k);
        EXPECT_EQ(text("Description"), "等级 lv" + std::to_string(p.k));
        EXPECT_EQ(text("Description2"), "第" + std::to_string(p.k) + "阶段");
        EXPECT_EQ(stars(), p.k);
        EXPECT_EQ(text("GroupUpBtn"), p.button);
        EXPECT_EQ(btn->child(1)->activeSelf(), p.icon);
        EXPECT_EQ(btn->getComponent<engine::Button>()->interactable(), p.enabled);
        eng->runFor(1 + kTick);
        // Each level stands 2.5 units from the next, and the display camera slides to it within a
        // second: x is 5 for page 1, 2.5 for page 2 and -5 for page 5.
        EXPECT_FLOAT_EQ(display->find("LevelDisplayCam")->transform.localPosition.x, float(p.k - 1) * -2.5f + 5);
    };
    // The view opens on the current level, here 2, and this is the one page whose button can be
    // pressed. Lower pages read as unlocked, higher ones as locked, both with the button off and
    // without an icon.
    expectPage({2, "   100", true, true});
    // The directions are easily confused: ForwardLevelInfo() goes to the lower level and
    // BackwardLevelInfo() to the higher one. At either end the page stays where it is.
    growth().ForwardLevelInfo();
    expectPage({1, "已解锁", false, false});
    growth().ForwardLevelInfo();
    expectPage({1, "已解锁", false, false});
    for (int k = 2; k <= 5; ++k) growth().BackwardLevelInfo();
    expectPage({5, "未解锁", false, false});
    growth().BackwardLevelInfo();  // past the last level: the page stays
    expectPage({5, "未解锁", false, false});

    // Closing moves the page off the popup layer, blocks its input and frees idle interaction
    // immediately. Only the fade and the slide to y = 50 take the half second waited for below.
    growth().CloseLevelInfo();
    EXPECT_NE(page->parent(), find("PopupCanvas"));
    EXPECT_FALSE(page->getComponent<engine::CanvasGroup>()->interactable());
    EXPECT_FALSE(display->activeSelf());
    EXPECT_FALSE(idle().block);
    eng->runFor(0.5 + kTick);
    EXPECT_FLOAT_EQ(page->getComponent<engine::CanvasGroup>()->alpha(), 0.0f);
    EXPECT_FLOAT_EQ(page->transform.localPosition.y, 50.0f);
}

TEST_F(FeedingTest, ACustomSchoolStoredAfterTheStartStillGetsItsSixthLevelPage) {
    start({{"level", 5}});
    ASSERT_EQ(growth().groupUpController->maxLevelLenth, 5) << "no school flag on a first start";
    eng->settings().setInt("isCustomSchool", 1);  // the school check ends after the scene started
    // Opening the view has to take up the flag. If the limit of 5 from the start were kept, the
    // step up from page 5 would stay there instead of reaching level 6.
    growth().DisplayLevelInfo();
    growth().BackwardLevelInfo();
    EXPECT_EQ(growth().GetGroupDisplayGO()->find("Description")->getComponentInChildren<engine::Text>(true)->text(),
              "等级 lv6");
}

TEST_F(FeedingTest, CustomSchoolPagesOfTheLastTwoLevels) {
    struct Case {
        int level;
        const char* shown;  // the model shown
        int page;
        std::string button;
        bool enabled;
    };
    // The button depends on level, shown model and page together. With P9 shown, page 5 offers the
    // model for use at level 5, but at level 6 the same page reads as in use and is disabled.
    const std::vector<Case> cases = {
        {5, "P9", 6, "   使用", true},     {5, "custom", 6, "   使用中", false}, {5, "P9", 5, "   使用", true},
        {6, "custom", 5, "   使用", true}, {6, "P9", 5, "   使用中", false},     {6, "custom", 6, "   100", true},
    };
    start({{"level", 5}});
    eng->settings().setInt("isCustomSchool", 1);
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.shown + " page " + std::to_string(c.page));
        pibo::PlayerInfo::Instance()->playerData()->level = std::to_string(c.level);
        growth().Init();
        ASSERT_EQ(growth().groupUpController->maxLevelLenth, 6);
        // The shown model is set by hand after Init(), which would otherwise choose it from the
        // level. The rows need combinations such as level 6 with P9 shown.
        for (auto& m : find("player1-5")->children())
            if (m->name() == "P9" || m->name() == "custom") m->setActive(m->name() == c.shown);
        growth().refreshPage(c.page);
        GameObject* btn = growth().GetGroupDisplayGO()->find("GroupUpBtn");
        EXPECT_EQ(btn->getComponentInChildren<engine::Text>(true)->text(), c.button);
        EXPECT_TRUE(btn->child(1)->activeSelf());
        EXPECT_EQ(btn->getComponent<engine::Button>()->interactable(), c.enabled);
    }
    // Rebuilding replaces the level display instead of adding one.
    eng->runFor(kTick);
    int displays = 0;
    // Init() ran once for each row, so a display left behind by an earlier row would raise this
    // count above one.
    for (auto& c : find("Content")->children()) displays += c->name() == "LevelDisplay" && !c->isMarkedForDestroy();
    EXPECT_EQ(displays, 1);
}

TEST_F(FeedingTest, TheEndOfTheExperiencePeriodPutsPiboBackToLevelOne) {
    // The feeding widget is hidden during the experience period, so the start is told not to wait
    // for it. The 20 s leave time to see level 5 before the period ends.
    start({{"level", 5}, {"levelUp", 100}, {"power", 0}, {"expTime", 20}}, false);
    EXPECT_TRUE(find("player1-5/P9")->activeSelf());
    EXPECT_TRUE(runUntil([&] { return !find(kView)->activeSelf(); })) << "no feeding while the period runs";
    ASSERT_TRUE(runUntil([&] { return logs->contains("回退到第一阶段成功"); }));
    EXPECT_FALSE(find("player1-5/P9")->activeSelf());
    EXPECT_TRUE(find("player1-5/P1")->activeSelf());
    EXPECT_EQ(pibo::PlayerInfo::Instance()->playerData()->level, "1");
    // The growth data follows later than the model and the player's level, because it comes from a
    // new summary after the reset has succeeded. The widgets need about a second more to show it.
    ASSERT_TRUE(runUntil([&] { return first().level == 1; }));
    eng->runFor(1.1);
    EXPECT_EQ(levelShown(), "1");
    EXPECT_EQ(growth().groupUpController->curLevel, 1) << "the level view follows";
    EXPECT_TRUE(find(kView)->activeInHierarchy()) << "feeding is back without a restart";
}

}  // namespace
