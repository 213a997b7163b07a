// The final-form experience period in the authored main scene against pibo-server on loopback:
// the countdown's labels and share, the end of the period (the backend's level goes back to 1),
// the widgets taking the countdown's room, the detail panel, and the faults of its route.
#include "app/frame/PopupManager.h"
#include "app/frame/UIMgr.h"
#include "app/growth/ExpTimeMgr.h"
#include "app/growth/PlayerInfo.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/log/EventLog.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/StartupFixture.h"

namespace {

using engine::GameObject;
using nlohmann::json;

const char* kMobile = "13800000000";
const char* kRoute = "/apinew/UserGetUserFirst";
constexpr const char* kLevelWidget = "MainCanvas/HUD/SimplePlayerInfo";
constexpr const char* kCoinWidget = "MainCanvas/HUD/PcoinCtrl";
constexpr const char* kOver = "3天体验时间已到,请获取能量升级~";
constexpr long long kServerNow = 1766534400;  // 2025-12-24 08:00 in UTC+8

class ExpTimeTest : public StartupFixture {
protected:
    // The server's clock stands still, so the remaining time it answers is exactly the seeded one.
    void seed(json state) {
        httplib::Client c("127.0.0.1", server->port());
        auto clock = c.Post("/__admin/clock", json{{"time", kServerNow}, {"frozen", true}}.dump(), "application/json");
        ASSERT_TRUE(clock && clock->status == 200);
        state["mobile"] = kMobile;
        auto res = c.Post("/__admin/account", state.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no reply"));
    }
    json account() {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get((std::string("/__admin/account?mobile=") + kMobile).c_str());
        EXPECT_TRUE(res && res->status == 200);
        return res ? json::parse(res->body)["data"] : json();
    }
    size_t requests(const std::string& path) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get(("/__admin/requests?path=" + path).c_str());
        EXPECT_TRUE(res && res->status == 200);
        return res ? json::parse(res->body)["data"]["requests"].size() : 0;
    }
    // The main scene up to the reply about the period.
    void start(json state) {
        seed(std::move(state));
        eng->scenes().loadScene("LoadScene");
        sendToken();
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
        ASSERT_TRUE(runUntil([&] { return logs->contains("GetExpTimeFromServer>>>"); }));
        eng->tick(1.0 / 60);
    }
    std::string label(const std::string& path) {
        GameObject* o = find(path);
        return o ? o->getComponent<engine::Text>()->text() : "<gone: " + path + ">";
    }
    // The labels: total, day, hour, minute, share. The detail panel stays in the countdown.
    std::vector<std::string> shown() {
        const std::string at = "MainCanvas/HUD/ExpTime/";
        return {label(at + "ExpTimeText"), label(at + "SubExp/day"), label(at + "SubExp/hour"),
                label(at + "SubExp/min"), label(at + "Percent")};
    }
    float widgetX(const char* path) { return find(path)->getComponent<engine::RectTransform>()->anchoredPosition().x; }
    bool saidLine(const std::string& line) {
        for (auto& e : eng->events().ofKind("say"))
            if (e["text"] == line) return true;
        return false;
    }
    bool startupWentOn() { return logs->contains("InitIE>>> B: the experience period is known"); }
};

struct CountdownCase {
    double expTime;
    std::vector<std::string> first, second;  // total, day, hour, minute, share: first tick, 1 s on
};

class CountdownTest : public ExpTimeTest, public ::testing::WithParamInterface<CountdownCase> {};

TEST_P(CountdownTest, TheLabelsShowDaysHoursMinutesAndTheShareCappedAtThreeDays) {
    const CountdownCase& c = GetParam();
    start({{"level", 5}, {"expTime", c.expTime}});
    EXPECT_EQ(shown(), c.first);
    eng->runFor(1.0);
    EXPECT_EQ(shown(), c.second);
    EXPECT_NE(pibo::ExpTimeMgr::Instance(), nullptr);
    EXPECT_TRUE(startupWentOn());
    // The period's layout: the level widget where the hidden feeding widget would be.
    EXPECT_FLOAT_EQ(widgetX(kLevelWidget), -380);
    EXPECT_FLOAT_EQ(widgetX(kCoinWidget), -140);
}

INSTANTIATE_TEST_SUITE_P(Remaining, CountdownTest,
                         ::testing::Values(
                             // 90060 s left: 1 day, 1 hour, 1 minute; 0.347 of the period rounds to 0.35.
                             CountdownCase{90061, {"1:1:1", "1", "1", "1", "35%"}, {"1:1:0", "1", "1", "0", "35%"}},
                             // Days come from the uncapped first tick; the share and the later ticks from 259200.
                             CountdownCase{
                                 400000, {"4:15:6", "4", "15", "6", "100%"}, {"2:23:59", "2", "23", "59", "100%"}},
                             // Under a day the hours are whole hours; 0.0116 of the period rounds to 0.01.
                             CountdownCase{3001, {"0:0:50", "0", "0", "50", "1%"}, {"0:0:49", "0", "0", "49", "1%"}}));

TEST_F(ExpTimeTest, ThePeriodEndingWhileTheAppRunsPutsTheBackendBackToLevelOne) {
    start({{"level", 5}, {"expTime", 4}, {"levelUp", 60}});
    EXPECT_EQ(shown()[0], "0:0:0");  // 3 s left show as no whole minute
    eng->runFor(2.0);
    ASSERT_NE(pibo::ExpTimeMgr::Instance(), nullptr) << "ended early";
    EXPECT_FALSE(saidLine(kOver));
    ASSERT_TRUE(runUntil([&] { return saidLine(kOver); }));
    EXPECT_EQ(pibo::PlayerInfo::Instance()->playerData()->level, "1");
    ASSERT_TRUE(runUntil([&] { return logs->contains("回退到第一阶段成功"); }));
    EXPECT_EQ(account()["level"], 1);
    EXPECT_EQ(requests("/api.php/User/test3"), 1u);
    EXPECT_TRUE(logs->contains("体验期过了>>>>>"));
    eng->tick(1.0 / 60);
    EXPECT_EQ(pibo::ExpTimeMgr::Instance(), nullptr);
    EXPECT_EQ(find("MainCanvas/HUD/ExpTime"), nullptr);
    EXPECT_FLOAT_EQ(widgetX(kLevelWidget), -140);
    EXPECT_FLOAT_EQ(widgetX(kCoinWidget), 74);
}

TEST_F(ExpTimeTest, ALevelResetTheBackendRefusesIsTriedAgainInThisRunAndAtTheNextStart) {
    start({{"level", 5}, {"expTime", 2}});
    fault("/api.php/User/test3", "http500", 2);
    ASSERT_TRUE(runUntil([&] { return logs->contains("回退到第一阶段失败"); }));
    EXPECT_EQ(account()["level"], 5);
    ASSERT_TRUE(runUntil([&] { return logs->contains("回退到第一阶段成功"); }, 30));
    EXPECT_EQ(account()["level"], 1) << "the third try";

    // A run that ends before any try gets through: the next start sends the reset.
    TearDown();
    SetUp();
    start({{"level", 5}, {"expTime", 2}});
    fault("/api.php/User/test3", "http500", 1000);
    ASSERT_TRUE(runUntil([&] { return logs->contains("回退到第一阶段失败"); }));
    TearDown();
    SetUp();
    start({{"level", 5}, {"expTime", 0}});
    ASSERT_TRUE(runUntil([&] { return logs->contains("回退到第一阶段成功"); }));
    EXPECT_EQ(account()["level"], 1);
    EXPECT_EQ(pibo::PlayerInfo::Instance()->playerData()->level, "1");
    EXPECT_TRUE(find("player1-5/P1")->activeSelf());
    EXPECT_FALSE(find("player1-5/P9")->activeSelf());
    // Confirmed: the start after that sends none.
    TearDown();
    SetUp();
    start({{"level", 1}, {"expTime", 0}});
    eng->runFor(2);
    EXPECT_EQ(requests("/api.php/User/test3"), 0u);
}

TEST_F(ExpTimeTest, NoTimeLeftRemovesTheCountdownAtOnceAndTheStartUpGoesOn) {
    start({{"level", 1}, {"expTime", 0}});
    EXPECT_TRUE(logs->contains("体验期过了>>>>>"));
    EXPECT_TRUE(startupWentOn());
    eng->tick(1.0 / 60);
    EXPECT_EQ(pibo::ExpTimeMgr::Instance(), nullptr);
    EXPECT_FLOAT_EQ(widgetX(kLevelWidget), -140);
    EXPECT_FLOAT_EQ(widgetX(kCoinWidget), 74);
    // Nothing to reset: the period was over before this start.
    EXPECT_FALSE(saidLine(kOver));
    EXPECT_EQ(requests("/api.php/User/test3"), 0u);
    ASSERT_TRUE(runUntil([&] { return requests("/apinew/GetLoginFreq") >= 1; }));
}

TEST_F(ExpTimeTest, TheDetailPanelOpensOnThePopupLayerAndHoldsIdleInteraction) {
    start({{"level", 5}, {"expTime", 90061}});
    auto& idle = *pibo::WaitInteractMgr::Instance();
    idle.askToSetBlock(false);
    idle.askToInvokeWaitInteract(30);
    ASSERT_TRUE(idle.isInvoking("waitInteract"));
    ASSERT_TRUE(engine::HandlerRegistry::instance().invoke({"ExpTimeMgr.DisplaySub", ""}));
    GameObject* sub = engine::alive(pibo::ExpTimeMgr::Instance()->subExp);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->activeInHierarchy());
    EXPECT_EQ(sub->parent(), find("PopupCanvas"));
    EXPECT_TRUE(idle.block);
    EXPECT_FALSE(idle.isInvoking("waitInteract"));
    // The labels go on counting on the popup layer, the total beside the countdown too.
    eng->runFor(1.0);
    EXPECT_EQ(sub->find("min")->getComponent<engine::Text>()->text(), "0");
    EXPECT_EQ(label("MainCanvas/HUD/ExpTime/ExpTimeText"), "1:1:0");

    GameObject* close = sub->find("Close");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->getComponent<engine::Button>()->click());
    EXPECT_FALSE(sub->activeSelf());
    EXPECT_EQ(sub->parent(), find("MainCanvas/HUD/ExpTime"));
    EXPECT_FALSE(idle.block);
    EXPECT_TRUE(idle.isInvoking("waitInteract"));
}

TEST_F(ExpTimeTest, HiddenWhileAnActivityRunsTheCountdownGoesOnWhereTheClockIs) {
    start({{"level", 5}, {"expTime", 90061}});
    pibo::UIMgr::Instance()->showUIForWaitInteract(false);
    eng->runFor(120.0);
    pibo::UIMgr::Instance()->showUIForWaitInteract(true);
    eng->tick(1.0 / 60);
    // 90060 - 120 s: 1 day, 0 hours, 59 minutes.
    EXPECT_EQ(shown()[0], "1:0:59");
    eng->runFor(60.5);
    EXPECT_EQ(shown()[0], "1:0:58");
}

struct FaultCase {
    const char* kind;
    int count;
    bool goesOn;  // the start-up goes on with the login frequency
};

class RouteFaultTest : public ExpTimeTest, public ::testing::WithParamInterface<FaultCase> {};

// Only a reply that says the time is up ends the period.
TEST_P(RouteFaultTest, AFaultIsNeverAPeriodThatIsOver) {
    const FaultCase& c = GetParam();
    fault(kRoute, c.kind, c.count);
    start({{"level", 5}, {"expTime", 90061}});
    eng->runFor(1.0);
    EXPECT_EQ(startupWentOn(), c.goesOn);
    if (c.goesOn) {
        EXPECT_TRUE(logs->contains("GetExpTimeFromServer>>>no remaining time in the reply"));
    }
    // The period goes on: the countdown stays, nothing is reset or said.
    ASSERT_NE(pibo::ExpTimeMgr::Instance(), nullptr);
    EXPECT_TRUE(pibo::ExpTimeMgr::Instance()->isExping);
    EXPECT_FALSE(logs->contains("体验期过了"));
    EXPECT_FALSE(saidLine(kOver));
    EXPECT_EQ(account()["level"], 5);
    EXPECT_EQ(requests("/api.php/User/test3"), 0u);
    EXPECT_FLOAT_EQ(widgetX(kLevelWidget), -380);
}

// The HTTP client retries a dead kept-alive connection once: a drop is injected for every try.
INSTANTIATE_TEST_SUITE_P(Faults, RouteFaultTest,
                         ::testing::Values(FaultCase{"garbage", 1, true}, FaultCase{"http500", 1, true},
                                           FaultCase{"drop", 8, true}, FaultCase{"invalid_token", 1, false}),
                         [](const auto& test) { return std::string(test.param.kind); });

TEST_F(ExpTimeTest, AStalledReplyHoldsTheStartUpUntilItArrives) {
    fault(kRoute, "stall", 1, 1500);
    seed({{"level", 5}, {"expTime", 90061}});
    eng->scenes().loadScene("LoadScene");
    sendToken();
    ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil([&] { return logs->contains("GetExpTimeFromServer>>>"); }));
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1000));
    eng->tick(1.0 / 60);
    EXPECT_TRUE(startupWentOn());
    EXPECT_EQ(shown()[0], "1:1:1");
}

}  // namespace
