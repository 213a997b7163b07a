#include "app/conversation/AIUIManager.h"
#include "app/growth/PlayerPCoinCtrl.h"
#include "engine/core/SceneManager.h"
#include "engine/host/HostBridge.h"
#include "support/StartupFixture.h"

namespace {

class MainSceneTest : public StartupFixture {
protected:
    std::vector<std::string> initLines() const {
        std::vector<std::string> v;
        for (auto& l : logs->lines())
            if (l.text.rfind("InitIE>>> ", 0) == 0) v.push_back(l.text.substr(10));
        return v;
    }
    bool logged(const std::string& s) const { return logs->contains(s); }
    void startMainScene() {
        eng->scenes().loadScene("LoadScene");
        sendToken();
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    }
};

TEST_F(MainSceneTest, TheInitialisersRunInOrderAndTheChainReachesTheGrowthSummary) {
    startMainScene();
    ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> D: the greeting has finished"); }));
    const std::vector<std::string> expected = {
        "YoudaoTtsManager.Init", "PlayerInfo.Init", "UIPositionData.Init", "MusicManeger.Init", "PopupManager.Init",
        "AndroidMcroPhoneMgr.Init", "ReturnToApp.Init", "AIUIManager.Init", "YiyanUIMgr.Init", "SettingManager.Init",
        "AITalkSheets.Init", "BaiduWakeUp.Init", "SoDataManager.Init", "SwitchBGMgr.Init", "PiboMatMgr.resetMat",
        "Visualizer.Init", "ShakePhoneMgr.InitAndStart", "A: the child's record is in",
        "B: the experience period is known", "C: the login-frequency record is in", "D: the greeting has finished"};
    EXPECT_EQ(initLines(), expected);
    EXPECT_TRUE(logged("sodatamanager init success"));
    // No initialiser was missing from the authored scene.
    for (auto& l : logs->lines()) EXPECT_EQ(l.text.find("is not in the scene"), std::string::npos) << l.text;
}

TEST_F(MainSceneTest, TheChainStopsWhenTheRecordDoesNotArrive) {
    eng->scenes().loadScene("LoadScene");
    sendToken();
    ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    // The main scene's own user-info request gets garbage: no record, no chain.
    fault("/api/UserInfo", "garbage", 5);
    eng->scenes().loadScene("officalScene");
    ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> ShakePhoneMgr.InitAndStart"); }));
    eng->runFor(3);
    for (auto& l : logs->lines()) EXPECT_EQ(l.text.find("A: the child's record is in"), std::string::npos);
}

TEST_F(MainSceneTest, TheAuthoredMainSceneLoadsCleanly) {
    startMainScene();
    eng->runFor(1);
    for (auto& l : logs->lines()) {
        for (const char* bad : {"unknown component", "reference not found", "unknown handler", "prefab not found",
                                "resource ", "scene data:"})
            EXPECT_EQ(l.text.find(bad), std::string::npos) << l.text;
    }
}

TEST_F(MainSceneTest, UpdateXgdkRefreshesTheHabitBadgeAndCoinsOnlyForOne) {
    startMainScene();
    ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> D: the greeting has finished"); }));
    eng->host().post("ReceiveAndroidSetting", "UpdateXgdk", "0");
    eng->runFor(1);
    EXPECT_FALSE(logged(">>>refresh the daka num"));
    eng->host().post("ReceiveAndroidSetting", "UpdateXgdk", "1");
    // What the widgets must show: the server's own numbers for this child.
    httplib::Client c("127.0.0.1", server->port());
    auto info = c.Post("/api.php/User/userinfo", "token=pibo-demo-token", "application/x-www-form-urlencoded");
    auto daka = c.Post("/api.php/Habit/getDakaNum", "token=pibo-demo-token", "application/x-www-form-urlencoded");
    ASSERT_TRUE(info && daka);
    auto pcoin = nlohmann::json::parse(info->body)["data"]["pcoin"];
    int isDk = nlohmann::json::parse(daka->body)["data"]["is_dk"].get<int>();
    auto* coinText = eng->scenes().find("MainCanvas/HUD/PcoinCtrl/View/Text")->getComponent<engine::Text>();
    coinText->setText("stale");
    ASSERT_TRUE(runUntil([&] { return logged(">>>refresh the daka num") && logged(">>>refresh the pcoin num"); }));
    EXPECT_TRUE(logged("UpdateXgdk>>>0"));
    EXPECT_EQ(coinText->text(), pcoin.is_string() ? pcoin.get<std::string>() : pcoin.dump());
    auto* dot = eng->scenes().find("MainCanvas/AIUI/AIBG/Icons/Habit/dot");
    EXPECT_EQ(dot->activeSelf(), isDk > 0);
    if (isDk > 0) {
        EXPECT_EQ(dot->find("Text")->getComponent<engine::Text>()->text(), std::to_string(isDk));
    }
}

}  // namespace
