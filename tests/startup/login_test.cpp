#include "engine/core/SceneManager.h"
#include "engine/store/SettingsStore.h"
#include "support/StartupFixture.h"

namespace {

class LoginTest : public StartupFixture {};

TEST_F(LoginTest, TheTokenLeadsToTheCheckAndTheMainSceneWaitsForTheVersionCheck) {
    // Hold the version reply back so the other two conditions are met first.
    fault("/api.php/Index/version", "stall", 1, 1500);
    ASSERT_TRUE(eng->scenes().loadScene("LoadScene"));
    ASSERT_TRUE(runUntil([&] { return sawText("场景加载完成"); }));
    EXPECT_EQ(activeScene(), "LoadScene");  // no token yet
    sendToken();
    ASSERT_TRUE(runUntil([&] { return sawText("登录成功"); }));
    EXPECT_TRUE(pibo::LoadSceneMgr::isAndCon);
    EXPECT_FALSE(pibo::LoadSceneMgr::checkUpdate);
    EXPECT_EQ(activeScene(), "LoadScene");  // the version check has not settled
    ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    EXPECT_TRUE(pibo::LoadSceneMgr::checkUpdate);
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
    eng->runFor(1);
    EXPECT_FALSE(pibo::LoadSceneMgr::isAndCon);
    EXPECT_FALSE(host->called("activity.jumpLogin"));
}

TEST_F(LoginTest, ATokenMessageInTheMainSceneReloadsIt) {
    eng->scenes().loadScene("LoadScene");
    sendToken();
    ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    EXPECT_EQ(count("officalScene activated"), 1);
    sendToken();
    ASSERT_TRUE(runUntil([&] { return count("officalScene activated") == 2; }));
    EXPECT_EQ(activeScene(), "officalScene");
}

}  // namespace
