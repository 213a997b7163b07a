#include <optional>

#include "app/conversation/AIUIManager.h"
#include "app/conversation/VoiceLine.h"
#include "app/frame/FileManager.h"
#include "app/frame/PopupManager.h"
#include "app/frame/UIManager.h"
#include "app/frame/UIMgr.h"
#include "app/growth/EnergonCtrl.h"
#include "app/growth/ExpTimeMgr.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/PlayerPCoinCtrl.h"
#include "app/growth/SimplePlayerInfoCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "app/startup/AssetsBundleManager.h"
#include "app/startup/OfficalSceneMgr.h"
#include "app/startup/SettingManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/host/HostBridge.h"
#include "engine/input/SimulatedFinger.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiRaycaster.h"
#include "tests/support/StartupFixture.h"
#include "tests/support/StartupSteps.h"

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
    int chainsDone() const {
        int n = 0;
        for (auto& l : logs->lines()) n += l.text == "InitIE>>> D: the greeting has finished";
        return n;
    }
    // The settings menu's reload, as the child presses it; waits until the start-up has run again.
    void reloadFromSettings() {
        const int before = chainsDone();
        ASSERT_TRUE(engine::HandlerRegistry::instance().invoke({"SettingManager.ReLoadScene", ""}));
        ASSERT_TRUE(runUntil([&] { return chainsDone() == before + 1; }));
    }
    int objectsNamed(const std::string& name) const {
        int n = 0;
        for (auto* s : eng->scenes().loadedScenes())
            for (auto& r : s->roots()) n += r->name() == name && !r->isDestroyed();
        return n;
    }
    size_t objectCount() const {
        size_t n = 0;
        eng->scenes().walk([&](engine::GameObject&) { return ++n, false; }, true);
        return n;
    }
    void startMainScene() {
        eng->scenes().loadScene("LoadScene");
        sendToken();
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
        // The content bundles of the start-up are placed on the main scene's canvas once checked.
        ASSERT_TRUE(runUntil([&] {
            auto* bundles = pibo::AssetsBundleManager::Instance();
            return !bundles || !bundles->isUpdating();
        }));
    }
};

TEST_F(MainSceneTest, TheInitialisersRunInOrderAndTheChainReachesTheGrowthSummary) {
    startMainScene();
    ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> D: the greeting has finished"); }));
    const std::vector<std::string>& expected = pibo::test::startupSteps();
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
    {
        // A habit count, so the badge has something to show.
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Post("/__admin/account", R"({"mobile": "13800000000", "habitCount": 3})", "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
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
    ASSERT_EQ(isDk, 3);
    auto* coinText = eng->scenes().find("MainCanvas/HUD/PcoinCtrl/View/Text")->getComponent<engine::Text>();
    coinText->setText("stale");
    eng->scenes().find("MainCanvas/AIUI/ColumnDock/AIBG/Icons/Habit/dot")->setActive(false);  // stale too
    ASSERT_TRUE(runUntil([&] { return logged(">>>refresh the daka num") && logged(">>>refresh the pcoin num"); }));
    EXPECT_TRUE(logged("UpdateXgdk>>>0"));
    EXPECT_EQ(coinText->text(), pcoin.is_string() ? pcoin.get<std::string>() : pcoin.dump());
    auto* dot = eng->scenes().find("MainCanvas/AIUI/ColumnDock/AIBG/Icons/Habit/dot");
    EXPECT_EQ(dot->activeSelf(), isDk > 0);
    if (isDk > 0) {
        EXPECT_EQ(dot->find("Text")->getComponent<engine::Text>()->text(), std::to_string(isDk));
    }
}

TEST_F(MainSceneTest, EachReloadStartsTheMainSceneAfreshOnItsOwnCanvas) {
    startMainScene();
    ASSERT_TRUE(runUntil([&] { return chainsDone() == 1; }));
    reloadFromSettings();
    reloadFromSettings();
    EXPECT_EQ(objectsNamed("MainCanvas"), 1);
    engine::Scene* live = eng->scenes().activeScene();
    const std::vector<std::pair<const char*, engine::Component*>> managers = {
        {"AIUIManager", pibo::AIUIManager::Instance()},
        {"EnergonCtrl", pibo::EnergonCtrl::Instance()},
        {"SimplePlayerInfoCtrl", pibo::SimplePlayerInfoCtrl::Instance()},
        {"PlayerPCoinCtrl", pibo::PlayerPCoinCtrl::Instance()},
        {"PopupManager", pibo::PopupManager::Instance()},
        {"OfficalSceneMgr", pibo::OfficalSceneMgr::Instance()},
        {"UIMgr", pibo::UIMgr::Instance()},
        {"UIManager", pibo::UIManager::Instance()},
        {"PlayerInfo", pibo::PlayerInfo::Instance()},
        {"SettingManager", pibo::SettingManager::Instance()},
    };
    for (auto& [name, c] : managers) {
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->gameObject()->scene(), live) << name;
    }
    // Outside an experience period the countdown removes itself.
    if (auto* exp = pibo::ExpTimeMgr::Instance()) {
        EXPECT_EQ(exp->gameObject()->scene(), live);
    }
    // The live HUD shows the child's record (20 P币 in the seed).
    ASSERT_TRUE(runUntil([&] {
        auto* t = eng->scenes().find("MainCanvas/HUD/PcoinCtrl/View/Text");
        return t && t->getComponent<engine::Text>()->text() == "20";
    }));
    pibo::PopupManager::Instance()->ToastMsg("toast after reload");
    engine::GameObject* toast = engine::alive(pibo::PopupManager::Instance()->toastGO);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->scene(), live);
    EXPECT_EQ(toast->parent(), live->find("MainCanvas"));
    EXPECT_TRUE(toast->activeInHierarchy());
    EXPECT_EQ(toast->find("Text")->getComponent<engine::Text>()->text(), "toast after reload");
}

TEST_F(MainSceneTest, ReloadsAddNoWorkToTheTick) {
    startMainScene();
    ASSERT_TRUE(runUntil([&] { return chainsDone() == 1; }));
    reloadFromSettings();
    // Counted at a quiet moment: no reply on its way, the greeting and its motion over, no toast
    // showing, idle interaction held, and past the guide's pointing hand (shown 8 s after the guide); what is transient
    // then depends on how fast the replies came, not on the reloads.
    auto quiet = [&] {
        // Idle interaction would say a line now and then, and its reply frame stays up.
        if (auto* idle = pibo::WaitInteractMgr::Instance()) {
            idle->cancelWaitInteractFun();
            idle->block = true;
        }
        // The start-up goes its whole way on the clock: its replies come while the clock waits.
        advanceReplied(10);
        return runUntilReplied(
            [&] {
                auto* ui = pibo::AIUIManager::Instance();
                auto* pm = pibo::PopupManager::Instance();
                auto* pi = pibo::PlayerInfo::Instance();
                return eng->http().inFlight() == 0 && ui && ui->runningTaskCount() == 0 &&
                       !pibo::VoiceLine::Instance()->isReading() && (!pm || pm->runningTaskCount() == 0) &&
                       (!pi || pi->runningTaskCount() == 0);
            },
            30);
    };
    ASSERT_TRUE(quiet());
    const size_t components = eng->enabledComponentCount(), objects = objectCount();
    const size_t tasks = eng->tasks().liveCount();
    for (int i = 0; i < 100; ++i) reloadFromSettings();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(eng->enabledComponentCount(), components);
    EXPECT_EQ(objectCount(), objects);
    EXPECT_EQ(eng->tasks().liveCount(), tasks);
}

// The loading view lives on across scenes but is shown only in the loading scene, where the
// handler of its reload hint lives too.
TEST_F(MainSceneTest, TheLoadingViewShowsOnlyInTheLoadingSceneAndItsReloadHintWorks) {
    auto hintWorks = [&] {
        engine::GameObject* hint = eng->scenes().find("LoadUI/ReloadTint");
        if (!hint || hint->activeInHierarchy()) return false;  // hidden at first
        eng->runFor(9.9);
        if (hint->activeInHierarchy()) return false;
        eng->runFor(0.2);
        host->calls.clear();
        return hint->activeInHierarchy() && hint->getComponent<engine::Button>()->click() &&
               host->called("activity.reload");
    };
    eng->scenes().loadScene("LoadScene");
    EXPECT_TRUE(hintWorks());  // no token came: the way out of a stalled start
    eng->scenes().loadScene("LoginScene");
    eng->tick(1.0 / 60);
    EXPECT_FALSE(eng->scenes().find("LoadUI")->activeInHierarchy());
    eng->scenes().loadScene("LoadScene");
    eng->tick(1.0 / 60);
    EXPECT_TRUE(hintWorks());  // the same view, started again
    EXPECT_EQ(objectsNamed("LoadUI"), 1);

    sendToken();
    ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    EXPECT_FALSE(eng->scenes().find("LoadUI")->activeInHierarchy());
    eng->runFor(11);
    EXPECT_FALSE(eng->scenes().find("LoadUI/ReloadTint")->activeInHierarchy());
}

TEST_F(MainSceneTest, TheMainSceneStartsWithItsBackgroundMusicAndNoOtherSound) {
    std::vector<std::string> played;
    engine::AudioSystem::of(*eng).onPlay = [&](const engine::AudioPlayEvent& e) {
        played.push_back(e.path + " " + e.clip);
    };
    startMainScene();
    // Checked before any start-up code runs: only what plays by itself is playing.
    auto* music = eng->scenes().find("MusicManeger/SourceMusic")->getComponent<engine::AudioSource>();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(music->loop());
    EXPECT_EQ(played, std::vector<std::string>{"MusicManeger/SourceMusic bgm_00"});
    std::vector<engine::AudioSource*> sources;
    for (auto* sc : eng->scenes().loadedScenes())
        for (auto& r : sc->roots()) r->getComponentsInChildren(sources, true);
    for (auto* s : sources) {
        if (s != music) {
            EXPECT_FALSE(s->isPlaying()) << s->gameObject()->path();
        }
    }
    // A reload keeps the music playing; the new scene's copy of the sources stays silent.
    ASSERT_TRUE(runUntil([&] { return chainsDone() == 1; }));
    played.clear();
    eng->scenes().loadScene("officalScene");
    eng->tick(1.0 / 60);
    EXPECT_TRUE(played.empty()) << played.front();
    EXPECT_TRUE(music->isPlaying());
}

// The menus of the main screen, used by touch as a child does: each opens, closes and opens again
// in the same place, with every entry on the screen and reachable.
TEST_F(MainSceneTest, TheMenusOpenAndCloseByTouchAnyNumberOfTimes) {
    {
        httplib::Client c("127.0.0.1", server->port());
        auto res =
            c.Post("/__admin/account", R"({"mobile": "13800000000", "signedInToday": true, "guide": {"main": "1"}})",
                   "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    startMainScene();
    ASSERT_TRUE(runUntil([&] { return chainsDone() == 1; }));
    auto* idle = pibo::WaitInteractMgr::Instance();
    idle->cancelWaitInteractFun();
    idle->block = true;  // no line or activity in between
    advanceReplied(10);  // the greeting and the guide's hand are over
    auto at = [&](const std::string& path) { return eng->scenes().find(path); };
    auto centre = [&](engine::GameObject* o) {
        return engine::RectTransform::canvasToScreen(engine::RectTransform::canvasRectOf(*o).center());
    };
    // A finger on the control's centre; it must be on the screen and the topmost thing there.
    auto tap = [&](const std::string& path) {
        engine::GameObject* o = at(path);
        ASSERT_NE(o, nullptr) << path;
        const engine::Vec2 p = centre(o);
        const auto& dev = eng->device();
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x <= float(dev.screenWidth()) && p.y <= float(dev.screenHeight()))
            << path << " is off the screen at " << p.x << "," << p.y;
        engine::GameObject* top = engine::UiRaycaster::hit(p);
        EXPECT_TRUE(top == o || (top && top->isDescendantOf(o)))
            << path << " is covered by " << (top ? top->path() : "nothing");
        const double up = engine::SimulatedFinger(eng->input()).tap(p, eng->time() + 1.0 / 60);
        eng->runFor(up - eng->time() + 0.1);
    };
    auto* mask = engine::alive(pibo::PopupManager::Instance()->PopupMaskCanvas)->child(0);
    auto* more = at("MainCanvas/MenuMore/Content");
    const engine::Vec3 home = more->transform.localPosition;
    auto* moreToggle = at("MainCanvas/MenuMore/Toggle")->getComponent<engine::Toggle>();
    std::optional<engine::Vec2> firstOpening;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("opening " + std::to_string(round));
        tap("MainCanvas/MenuMore/Toggle");
        ASSERT_EQ(more->parent()->name(), "PopupCanvas");
        EXPECT_TRUE(mask->activeSelf());
        const engine::Vec2 close = centre(more->find("Close"));
        if (!firstOpening) firstOpening = close;
        EXPECT_EQ(close, *firstOpening);
        tap("PopupCanvas/Content/Close");
        EXPECT_FALSE(moreToggle->isOn());
        EXPECT_EQ(more->parent(), at("MainCanvas/MenuMore"));
        EXPECT_EQ(more->transform.localPosition, home);
        EXPECT_FALSE(mask->activeSelf());
        EXPECT_FALSE(more->find("Me")->activeSelf());
    }

    auto* leftSwitch = at("MainCanvas/LeftBox/Switch")->getComponent<engine::Toggle>();
    ASSERT_TRUE(leftSwitch->isOn());  // opened at start
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("left box, round " + std::to_string(round));
        tap("MainCanvas/LeftBox/Switch");
        eng->runFor(1.1);
        EXPECT_FALSE(leftSwitch->isOn());
        EXPECT_FALSE(at("MainCanvas/LeftBox/Store")->getComponent<engine::Button>()->interactable());
        tap("MainCanvas/LeftBox/Switch");
        eng->runFor(1.1);
        EXPECT_TRUE(leftSwitch->isOn());
        for (const char* b : {"Habit", "Lesson", "Story", "Store"}) {
            auto* o = at(std::string("MainCanvas/LeftBox/") + b);
            EXPECT_TRUE(o->getComponent<engine::Button>()->interactable()) << b;
            EXPECT_FLOAT_EQ(o->getComponent<engine::Image>()->alpha(), 1) << b;
        }
    }
    host->calls.clear();
    tap("MainCanvas/LeftBox/Habit");
    EXPECT_TRUE(host->called("activity.jumpMain")) << "the habit screen is asked for";

    // Logging out asks first; "no" leaves everything as it was, any number of times.
    auto* confirm = at("MainCanvas/Setting/Confirm");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("log-out question " + std::to_string(round));
        tap("MainCanvas/Setting/SettingIcon");
        eng->runFor(1.1);
        host->calls.clear();
        tap("MainCanvas/Setting/ReLogin");
        EXPECT_FALSE(host->called("activity.jumpLogin"));
        EXPECT_EQ(confirm->parent()->name(), "PopupCanvas");
        EXPECT_TRUE(confirm->activeSelf());
        EXPECT_TRUE(mask->activeSelf());
        tap("PopupCanvas/Confirm/No");
        EXPECT_FALSE(confirm->activeSelf());
        EXPECT_EQ(confirm->parent(), at("MainCanvas/Setting"));
        EXPECT_FALSE(mask->activeSelf());
        EXPECT_FALSE(host->called("activity.jumpLogin"));
        EXPECT_FALSE(at("MainCanvas/Setting/SettingIcon")->getComponent<engine::Toggle>()->isOn());
    }
    tap("MainCanvas/Setting/SettingIcon");
    eng->runFor(1.1);
    tap("MainCanvas/Setting/ReLogin");
    tap("PopupCanvas/Confirm/Yes");
    EXPECT_TRUE(host->called("activity.jumpLogin"));
}

}  // namespace
