/*
 * Drives the start-up from the loading or login scene towards the main scene, with a test server
 * answering requests and a recording host standing in for the Android side. A test first sets up
 * faults, account data or the login mode, then loads a scene, sends a message or clicks, and runs
 * the engine until a text, log line, scene change or host call appears. The flags isAndCon and
 * checkUpdate, together with the progress of the scene load, show how far the start-up has got.
 * Faults must be in place before the step that triggers the request they are meant for.
 */
#include "app/startup/LoadMgr.h"
#include "app/startup/LoginMgr.h"
#include "engine/core/SceneManager.h"
#include "engine/net/HttpClient.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "tests/support/StartupFixture.h"

namespace {

// An ASSERT_ macro inside one of these helpers leaves only the helper, so the test body carries on
// after a failed setup and later checks may fail as a consequence.
class LoginTest : public StartupFixture {
protected:
    // The shipped configuration with the developer login of "LoginScene".
    void useDeveloperLogin() {
        // The change is made on a copy of the loaded configuration, so every other key keeps its
        // value, and it takes effect only through loadJson. The assertion reads GlobalConfig to
        // prove that the reload reached that object as well.
        pibo::Json j = pibo::AppConfig::Instance()->root();
        j["isUseASLogin"] = false;
        pibo::AppConfig::Instance()->loadJson(j);
        ASSERT_FALSE(pibo::GlobalConfig::Instance()->isUseASLogin);
    }
    // Asks the server itself, over a separate connection, how many requests it has recorded for
    // the path. Without a reply the result is -1, which can match neither an expected 0 nor an
    // expected 1.
    int requestsTo(const std::string& path) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get("/__admin/requests?path=" + path);
        EXPECT_TRUE(res && res->status == 200);
        return res ? int(nlohmann::json::parse(res->body)["data"]["requests"].size()) : -1;
    }
    void adminAccount(const nlohmann::json& account) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Post("/__admin/account", account.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no reply"));
    }
    // Counts matching lines, not matches: a line holding the fragment twice adds 1.
    size_t logCount(const std::string& fragment) const {
        size_t n = 0;
        for (auto& l : logs->lines()) n += l.text.find(fragment) != std::string::npos;
        return n;
    }
    // Gives null when the path finds no object. Callers dereference the result at once, so the
    // path must exist in a loaded scene.
    template <class T>
    T* at(const std::string& path) {
        auto* o = eng->scenes().find(path);
        return o ? o->getComponent<T>() : nullptr;
    }
};

TEST_F(LoginTest, TheTokenLeadsToTheCheckAndTheMainSceneWaitsForTheVersionCheck) {
    // Hold the version reply back so the other two conditions are met first.
    fault("/api.php/Index/version", "stall", 1, 1500);
    // A date in the record holds a "-1": the reply is still a success.
    adminAccount({{"mobile", "13800000000"}, {"profile", {{"className", "2026-10-01入学"}}}});
    ASSERT_TRUE(eng->scenes().loadScene("LoadScene"));
    ASSERT_TRUE(runUntil([&] { return sawText("场景加载完成"); }));
    EXPECT_EQ(activeScene(), "LoadScene");  // no token yet
    sendToken();
    ASSERT_TRUE(runUntil([&] { return sawText("登录成功"); }));
    // The token is accepted but the version reply is still held back, so one flag is set and the
    // other is not. The main scene may appear only when both are set.
    EXPECT_TRUE(pibo::LoadSceneMgr::flags().isAndCon);
    EXPECT_FALSE(pibo::LoadSceneMgr::flags().checkUpdate);
    EXPECT_EQ(activeScene(), "LoadScene");  // the version check has not settled
    ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    EXPECT_TRUE(pibo::LoadSceneMgr::flags().checkUpdate);
    EXPECT_TRUE(sawText("正在获取授权..."));
    EXPECT_EQ(eng->settings().getString("token"), "pibo-demo-token");
    EXPECT_TRUE(host->called("activity.getPackageManager"));
    // The token never reaches a log line.
    for (auto& line : logs->lines()) EXPECT_EQ(line.text.find("pibo-demo-token"), std::string::npos) << line.text;
}

TEST_F(LoginTest, ATokenFromAnotherDeviceReturnsToTheHostLogin) {
    fault("/api/UserInfo", "invalid_token");
    eng->scenes().loadScene("LoadScene");
    sendToken();
    ASSERT_TRUE(runUntil([&] { return sawText("存在异地登录情况,即将返回登录界面"); }));
    ASSERT_TRUE(runUntil([&] { return host->called("activity.jumpLogin"); }));
    EXPECT_TRUE(logs->contains("try to get in android login scene"));
}

TEST_F(LoginTest, AnEmptyTokenIsIgnored) {
    eng->scenes().loadScene("LoadScene");
    sendToken("");
    // Nothing will appear that could be waited for, so a fixed second gives the message time to
    // arrive before the absence of any effect is checked.
    eng->runFor(1);
    EXPECT_FALSE(pibo::LoadSceneMgr::flags().isAndCon);
    EXPECT_FALSE(host->called("activity.jumpLogin"));
}

TEST_F(LoginTest, ATokenMessageInTheMainSceneReloadsIt) {
    eng->scenes().loadScene("LoadScene");
    sendToken();
    ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    EXPECT_EQ(count("officalScene activated"), 1);
    sendToken();
    // The main scene is already active before the second message, so its name cannot prove a
    // reload; only the activation count going from 1 to 2 can.
    ASSERT_TRUE(runUntil([&] { return count("officalScene activated") == 2; }));
    EXPECT_EQ(activeScene(), "officalScene");
}

TEST_F(LoginTest, ATokenCheckWithoutATokenOrWithABadAccountGoesToTheLoginOfItsMode) {
    struct Case {
        const char* name;
        bool hostLogin;
        const char* fault;  // on the token check; null: the store holds no token
        const char* shown;
    };
    const Case cases[] = {
        {"bad account, host login", true, "bad_account", "帐号或密码错误,即将返回登录界面"},
        {"bad account, developer login", false, "bad_account", "帐号或密码错误,即将返回登录界面"},
        {"no token, host login", true, nullptr, "授权失败,正在返回登录界面"},
        {"no token, developer login", false, nullptr, "授权失败,正在返回登录界面"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts the fixture by hand. The framework's own SetUp is closed by the first
        // TearDown here, and the last SetUp here by the framework's TearDown, so four cases make
        // five balanced pairs. The host, texts and scene events are replaced in between; otherwise
        // a jumpLogin or a message left from the previous case would satisfy this one's waits.
        TearDown();
        host = std::make_shared<RecordingHost>();
        texts.clear();
        sceneEvents.clear();
        SetUp();
        eng->settings().deleteKey("token");  // the data folder is kept between the cases
        if (!c.hostLogin) useDeveloperLogin();
        if (c.fault) {
            fault("/api/UserInfo", c.fault);
            eng->settings().setString("token", "pibo-demo-token");
        }
        ASSERT_TRUE(eng->scenes().loadScene("LoadScene"));
        // In developer mode the scene load alone leads to the check, which is why the mode and the
        // stored token are set before it. In host mode the check has to be started here.
        if (c.hostLogin) {
            // The host's token message starts the check; with a bad account it answers -1.
            if (c.fault) {
                sendToken();
            } else {
                // An empty token message is ignored and could not start the check, so the
                // coroutine is started directly once the scene has reported that it is loaded.
                ASSERT_TRUE(runUntil([&] { return sawText("场景加载完成"); }));
                pibo::LoadSceneMgr::Instance()->startTask(pibo::LoadSceneAssetsbundle::Instance()->CheckUserToken());
            }
        }
        ASSERT_TRUE(runUntil([&] { return sawText(c.shown); })) << ::testing::PrintToString(texts);
        if (c.hostLogin) {
            ASSERT_TRUE(runUntil([&] { return host->called("activity.jumpLogin"); }));
            EXPECT_TRUE(pibo::LoadSceneMgr::flags().isAndCon);  // the host's login screen takes over from here
        } else {
            ASSERT_TRUE(runUntil([&] { return activeScene() == "LoginScene"; }));
            EXPECT_FALSE(host->called("activity.jumpLogin"));
            EXPECT_TRUE(logs->contains("the developer login is used"));
        }
        // Without a token the check gives up before it asks the server. Both bad-account cases
        // expect exactly 1, so the server's record has to start empty for each case.
        EXPECT_EQ(requestsTo("/api/UserInfo"), c.fault ? 1 : 0);
    }
}

TEST_F(LoginTest, ATokenCheckReplyWithoutAMarkerLeavesTheReloadHintAsTheWayOut) {
    // The developer login's own check: the link is set only by a successful check.
    useDeveloperLogin();
    eng->settings().setString("token", "pibo-demo-token");
    fault("/api/UserInfo", "garbage");
    ASSERT_TRUE(eng->scenes().loadScene("LoadScene"));
    const double start = eng->time();
    // The check has been answered (with garbage).
    ASSERT_TRUE(runAnswered([&] { return eng->time() - start > 1; }));
    EXPECT_EQ(requestsTo("/api/UserInfo"), 1);
    // The lookup also finds the hint while it is hidden, so the pointer can be taken now and
    // watched until the hint appears.
    auto* hint = eng->scenes().find("LoadUI/ReloadTint");
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(runAnswered([&] { return eng->time() - start >= 9.9; }));
    EXPECT_FALSE(hint->activeInHierarchy());
    ASSERT_TRUE(runAnswered([&] { return hint->activeInHierarchy(); }));
    // Time moves in ticks, so the hint may be noticed up to one frame off: about 9.983 to 10.017
    // seconds passes.
    EXPECT_NEAR(eng->time() - start, 10.0, 1.0 / 60 + 1e-6);
    // No message for the check itself, and nothing moved on.
    for (const char* t : {"登录成功", "存在异地登录情况,即将返回登录界面", "帐号或密码错误,即将返回登录界面"})
        EXPECT_FALSE(sawText(t)) << t;
    EXPECT_EQ(activeScene(), "LoadScene");
    EXPECT_FALSE(host->called("activity.reload"));
    ASSERT_TRUE(hint->getComponent<engine::Button>()->click());
    EXPECT_TRUE(host->called("activity.reload"));
}

TEST_F(LoginTest, ATokenMessageWhileTheMainSceneStillLoadsSetsTheLinkAtOnce) {
    fault("/api.php/Index/version", "stall", 1, 1500);
    ASSERT_TRUE(eng->scenes().loadScene("LoadScene"));
    sendToken();
    eng->tick(1.0 / 60);  // the message is delivered first thing in the tick
    EXPECT_TRUE(pibo::LoadSceneMgr::flags().isAndCon);
    EXPECT_FALSE(pibo::LoadSceneMgr::flags().checkUpdate);
    // A reference to the field, not a copy: the operation may still be null here, and the wait
    // below has to see it once it is assigned.
    auto& op = pibo::LoadSceneAssetsbundle::Instance()->async;
    EXPECT_TRUE(!op || op->progress() < 0.9f) << "the load had not got far";
    // With the load at 0.9 and the token accepted, the version check is the only thing left open.
    // The extra half second then shows that the scene does not change without it.
    ASSERT_TRUE(runUntil([&] { return op && op->progress() >= 0.9f && sawText("登录成功"); }));
    eng->runFor(0.5);
    EXPECT_EQ(activeScene(), "LoadScene") << "still waiting for the version check";
    ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    EXPECT_TRUE(pibo::LoadSceneMgr::flags().checkUpdate);
}

TEST_F(LoginTest, UpdateXgdkOutsideTheMainSceneOnlyLogs) {
    ASSERT_TRUE(eng->scenes().loadScene("LoadScene"));
    eng->host().post("ReceiveAndroidSetting", "UpdateXgdk", "1");
    eng->runFor(1);
    // Requests still on their way are let finish first, so that the zero counts below cannot pass
    // merely because they were read too early.
    ASSERT_TRUE(runUntil([&] { return eng->http().inFlight() == 0; }));
    EXPECT_TRUE(logs->contains("UpdateXgdk>>>1"));
    EXPECT_EQ(requestsTo("/api.php/Habit/getDakaNum"), 0);
    EXPECT_EQ(requestsTo("/api.php/User/userinfo"), 0);
}

TEST_F(LoginTest, UpdateXgdkShowsTheHabitCountOnTheBadge) {
    eng->scenes().loadScene("LoadScene");
    sendToken();
    ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    // The start-up sets the badge from the login-frequency record: that comes first.
    ASSERT_TRUE(runUntil([&] { return logs->contains("InitIE>>> C: the login-frequency record is in"); }));
    struct Case {
        int habits;
        bool shown;
        // Null when the badge is hidden; its text is then not checked.
        const char* text;
    };
    for (auto c : {Case{7, true, "7"}, Case{0, false, nullptr}, Case{120, true, "99+"}}) {
        SCOPED_TRACE(c.habits);
        adminAccount({{"mobile", "13800000000"}, {"habitCount", c.habits}});
        // Each round logs the same line, so a plain search would be satisfied by the round before.
        // The count is taken before the message is posted and has to grow by exactly one.
        const size_t before = logCount(">>>refresh the daka num");
        eng->host().post("ReceiveAndroidSetting", "UpdateXgdk", "1");
        ASSERT_TRUE(runUntil([&] { return logCount(">>>refresh the daka num") == before + 1; }));
        auto* dot = eng->scenes().find("MainCanvas/AIUI/ColumnDock/AIBG/Icons/Habit/dot");
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->activeSelf(), c.shown);
        if (c.text) {
            EXPECT_EQ(dot->find("Text")->getComponent<engine::Text>()->text(), c.text);
        }
    }
}

TEST_F(LoginTest, TheDeveloperLoginAnswersEachReplyOnItsPanel) {
    useDeveloperLogin();
    ASSERT_TRUE(eng->scenes().loadScene("LoginScene"));
    eng->tick(1.0 / 60);
    struct Case {
        const char* name;
        const char* fault;  // on /api/GetToken
        const char* password;
        const char* shown;
        bool blocking;  // the panel still blocks input afterwards
    };
    const Case cases[] = {
        {"wrong password", nullptr, "wrong-pass", "帐号或密码错误", false},
        {"signed in elsewhere", "invalid_token", "pibo1234", "请重新登录", false},
        {"no marker", "garbage", "pibo1234", "网络异常,请重试", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing clears a fault afterwards, so the garbage reply has to be used up by its own
        // request for the final login to succeed.
        if (c.fault) fault("/api/GetToken", c.fault);
        at<engine::InputField>("LoginCanvas/Username")->setText("13800000000");
        at<engine::InputField>("LoginCanvas/Password")->setText(c.password);
        // Cleared before the click, so the text waited for can only come from this case's reply.
        texts.clear();
        ASSERT_TRUE(at<engine::Button>("LoginCanvas/LoginBtn")->click());
        EXPECT_TRUE(at<engine::Image>("LoginCanvas/Panel")->enabled()) << "blocks while the request runs";
        ASSERT_TRUE(runUntil([&] { return sawText(c.shown); }));
        EXPECT_EQ(at<engine::Image>("LoginCanvas/Panel")->enabled(), c.blocking);
        EXPECT_EQ(activeScene(), "LoginScene");
        EXPECT_EQ(eng->settings().getString("token"), "");
    }
    // The right password: a new token, stored, and the start-up runs again; the "-1" of a date
    // in the reply does not make it a wrong account.
    adminAccount({{"mobile", "13800000000"}, {"profile", {{"userName", "小明 2026-10-01"}}}});
    // The user name is still in its field from the loop; only the password changes.
    at<engine::InputField>("LoginCanvas/Password")->setText("pibo1234");
    const double clicked = eng->time();
    // The click goes straight to the button, so the panel left blocking by the last case does not
    // stop it.
    ASSERT_TRUE(at<engine::Button>("LoginCanvas/LoginBtn")->click());
    ASSERT_TRUE(runUntil([&] { return sawText("登录成功，正在跳转"); }));
    // The success message comes before the token is stored: the key is still empty here and filled
    // by the time LoadScene is active.
    EXPECT_EQ(eng->settings().getString("token"), "");
    ASSERT_TRUE(runUntil([&] { return count("LoadScene activated") == 1; }));
    EXPECT_GE(eng->time() - clicked, 1.0) << "a second's pause before the load";
    const std::string token = eng->settings().getString("token");
    EXPECT_FALSE(token.empty());
    EXPECT_NE(token, "pibo-demo-token") << "a login hands out a new token";
}

TEST_F(LoginTest, ShowLoadProcessLoadsBehindTheLoadingCanvas) {
    eng->scenes().loadScene("LoadScene");
    sendToken();
    ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    auto* mgr = pibo::LoadMgr::Instance();
    ASSERT_NE(mgr, nullptr);
    auto* canvas = engine::alive(mgr->loadCanvas);
    auto* slider = engine::alive(mgr->loadProcess);
    ASSERT_TRUE(canvas && slider);
    // An empty scene name must do nothing: no canvas and no scene change.
    mgr->ShowLoadProcess("");
    eng->runFor(0.5);
    EXPECT_FALSE(canvas->activeSelf());
    EXPECT_EQ(activeScene(), "officalScene");

    std::vector<float> shown;
    mgr->ShowLoadProcess("LoginScene");
    EXPECT_TRUE(canvas->activeSelf());
    EXPECT_EQ(mgr->nextSceneName, "LoginScene");
    // Samples the slider at every poll and keeps a value only when it differs from the last one.
    // The canvas and slider are still read after the scene has changed, so they have to outlive
    // the main scene.
    ASSERT_TRUE(runUntil([&] {
        if (shown.empty() || shown.back() != slider->value()) shown.push_back(slider->value());
        return activeScene() == "LoginScene" && !canvas->activeSelf();
    }));
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.back(), 1.0f);
    // Every value but the last must stay under 0.9, so the bar jumps straight to full: 0.2, 0.6,
    // 1.0 passes, while 0.5, 0.95, 1.0 fails at index 1. The size check above keeps this loop from
    // passing with nothing to compare.
    for (size_t i = 0; i + 1 < shown.size(); ++i) EXPECT_LT(shown[i], 0.9f) << i;
}

}  // namespace
