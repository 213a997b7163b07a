// The background switcher in the authored main scene against pibo-server on loopback: the panel,
// its options and confirm control, the time-of-day sky at the boundaries of the day, the level it
// needs, and the choice restored at the next start.
#include <algorithm>
#include <ctime>

#include "app/growth/UserFirstInfo.h"
#include "app/routine/SwitchBGController.h"
#include "app/routine/SwitchBGMgr.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/device/Device.h"
#include "engine/log/EventLog.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "tests/support/StartupFixture.h"

namespace {

using engine::GameObject;
using nlohmann::json;

// Brings the app up to its main scene against the test server, then taps the panel's own buttons
// and reads back the sky, the background index, the saved keys and the sounds. Settings go in
// before start(), because the saved choice is restored during start-up. The panel is reached only
// after start(), and at() comes before the tap whose sky depends on the hour.
class SwitchBGTest : public StartupFixture {
protected:
    std::vector<std::string> played;  // clips, in the order played

    void SetUp() override {
        StartupFixture::SetUp();
        // The hook captures this fixture, so it goes in after the base set-up and is cleared
        // before the base teardown.
        engine::AudioSystem::current().onPlay = [this](const engine::AudioPlayEvent& p) { played.push_back(p.clip); };
    }
    void TearDown() override {
        engine::AudioSystem::current().onPlay = nullptr;
        StartupFixture::TearDown();
    }
    // The main scene up to the growth summary, with the child at `level`.
    void start(int level) {
        httplib::Client c("127.0.0.1", server->port());
        json state = {{"mobile", "13800000000"}, {"level", level}, {"expTime", 0}, {"signedInToday", true}};
        // The account is posted before the scene loads, so the level the app receives at start-up
        // is already the wanted one. ASSERT macros need a void function, and a failure returns
        // from this helper alone.
        auto res = c.Post("/__admin/account", state.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no reply"));
        eng->scenes().loadScene("LoadScene");
        sendToken();
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
        ASSERT_TRUE(runUntil([&] { return logs->contains("InitIE>>> D: the greeting has finished"); }));
        ASSERT_TRUE(runUntil([&] { return pibo::UserFirstInfo::Instance()->level == level; }));
    }
    void at(int hour, int minute) {
        // Hour and minute are captured by value because the clock function is called after at()
        // has returned. The day is the same in each call, so only the time of day varies.
        eng->device().setLocalClock([hour, minute] {
            std::tm t{};
            t.tm_year = 126;
            t.tm_mon = 11;
            t.tm_mday = 24;
            t.tm_hour = hour;
            t.tm_min = minute;
            return t;
        });
    }
    pibo::SwitchBGMgr& mgr() { return *pibo::SwitchBGMgr::Instance(); }
    GameObject& panel() { return *engine::alive(mgr().switchGO); }
    // Clicks a control of the panel as the child does.
    void click(const std::string& path) {
        // The path is relative to the panel, and a missing control ends the helper before it is
        // dereferenced.
        GameObject* o = panel().find(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->getComponent<engine::Button>()->click()) << path << " does not take the tap";
    }
    // The number is the icon's name under content, not always the background index: icon 7 gives
    // index 7, but icon 4, the time of day, gives index 5.
    void option(int k) { click("SwitchFrame/SwitchBGIconPanel/content/" + std::to_string(k)); }
    std::string sky() {
        auto& s = engine::AnimationSystem::current().skybox();
        return s ? s->name() : "<none>";
    }
    std::optional<int> saved(const char* key) {
        // has() is asked first, so a key never written comes back as nullopt and can be told apart
        // from any stored number.
        if (!eng->settings().has(key)) return std::nullopt;
        return eng->settings().getInt(key, -100);
    }
    bool saidLine(const std::string& line) {
        for (auto& e : eng->events().ofKind("say"))
            if (e["text"] == line) return true;
        return false;
    }
    // Counts over the whole run, start-up included, so a test compares the count before and after
    // a tap.
    int switchSounds() { return int(std::count(played.begin(), played.end(), "sfx_16")); }
    void open() {
        mgr().TurnOnSwitchInterface();
        // By 1.1 s the panel has finished appearing: the first test then finds alpha 1 and height
        // 0.
        advanceReplied(1.1);
    }
};

TEST_F(SwitchBGTest, AnOptionPreviewsItsSkyAndTheConfirmControlSavesItAndClosesThePanel) {
    eng->settings().setInt("SkyBoxMaterial", 3);
    start(2);
    EXPECT_EQ(sky(), "Materials/SwitchBG/3");
    auto& idle = *pibo::WaitInteractMgr::Instance();
    // The idle prompt is unblocked and scheduled first, so that opening has something to cancel
    // and closing something to bring back.
    idle.askToSetBlock(false);
    idle.askToInvokeWaitInteract(30);
    open();
    EXPECT_TRUE(panel().activeInHierarchy());
    // The panel moves to the popup canvas while open and returns to MainCanvas when it closes.
    EXPECT_EQ(panel().parent(), eng->scenes().find("PopupCanvas"));
    EXPECT_FLOAT_EQ(panel().getComponent<engine::CanvasGroup>()->alpha(), 1);
    EXPECT_FLOAT_EQ(panel().transform.localPosition.y, 0);
    EXPECT_TRUE(idle.block);
    EXPECT_FALSE(idle.isInvoking("waitInteract"));

    // Taken after opening, so the difference covers the option's tap alone.
    const int sounds = switchSounds();
    option(7);
    EXPECT_EQ(sky(), "Materials/SwitchBG/7");
    EXPECT_EQ(mgr().getIndex(), 7);
    EXPECT_EQ(saved("SkyBoxMaterial"), 3) << "an option alone saves nothing";
    EXPECT_EQ(switchSounds(), sounds + 1);
    // The authored sky: its own colours, which the window draws.
    auto material = engine::AnimationSystem::current().skybox();
    // Checks the material's content as well as its name.
    EXPECT_TRUE(material->hasColor("_TopColor"));

    click("SwitchFrame/Confirm");
    EXPECT_EQ(saved("SkyBoxMaterial"), 7);
    // A plain background leaves the time-of-day key unwritten.
    EXPECT_FALSE(saved("BgImgType").has_value());
    EXPECT_FALSE(panel().activeSelf());
    EXPECT_EQ(panel().parent(), eng->scenes().find("MainCanvas"));
    EXPECT_FALSE(idle.block);
    EXPECT_TRUE(idle.isInvoking("waitInteract"));
}

TEST_F(SwitchBGTest, BelowLevelFourTheTimeOfDayOptionIsRefusedAndChangesNothing) {
    eng->settings().setInt("SkyBoxMaterial", 9);
    start(3);
    // An hour that has a time-of-day sky of its own, so an accepted option would visibly change
    // the sky from 9.
    at(13, 0);
    EXPECT_EQ(
        engine::alive(mgr().switchGO)->find(pibo::SwitchBGMgr::kTimeOfDayIcon)->getComponent<engine::Image>()->sprite(),
        "Textures/SwitchBG/icons/4_lock");
    open();
    option(4);  // the time-of-day icon
    // Waiting for the spoken refusal first means the tap has been handled before the state is
    // checked for no change.
    EXPECT_TRUE(runUntilReplied([&] { return saidLine("需要升级到4级才能使用"); }, 5));
    EXPECT_EQ(sky(), "Materials/SwitchBG/9");
    EXPECT_EQ(mgr().getIndex(), 9);
    EXPECT_EQ(saved("SkyBoxMaterial"), 9);
    EXPECT_FALSE(saved("BgImgType").has_value());
}

// The time-of-day sky follows the device's clock on both sides of each boundary, and is saved at once.
TEST_F(SwitchBGTest, TheTimeOfDaySkyFollowsTheHourOfTheDevice) {
    // Level 4 is the lowest that may use this option, so the icon has lost its lock.
    start(4);
    EXPECT_EQ(
        engine::alive(mgr().switchGO)->find(pibo::SwitchBGMgr::kTimeOfDayIcon)->getComponent<engine::Image>()->sprite(),
        "Textures/SwitchBG/icons/4");
    open();
    struct Case {
        int hour, minute, type;
    };
    // The pairs sit a minute apart around noon and 18:00, with both ends of the day added: type 1
    // runs to 11:59, type 2 to 17:59, type 3 to 23:59.
    const std::vector<Case> cases = {{0, 0, 1}, {11, 59, 1}, {12, 0, 2}, {17, 59, 2}, {18, 0, 3}, {23, 59, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        at(c.hour, c.minute);
        option(4);
        // Types count from 1 and materials from 0: 18:00 gives type 3 and the material type/2.
        EXPECT_EQ(sky(), "Materials/SwitchBG/type/" + std::to_string(c.type - 1));
        EXPECT_EQ(mgr().getIndex(), 5);
        EXPECT_EQ(pibo::SwitchBGController::Instance()->type, c.type);
        // No confirm tap comes before this, unlike for a plain background.
        EXPECT_EQ(saved("SkyBoxMaterial"), 5);
        EXPECT_EQ(saved("BgImgType"), c.type);
    }
}

struct RestoreCase {
    const char* name;
    int level;
    // The keys as they stand before the start; nullopt leaves that key out of the settings.
    std::optional<int> index, type;
    const char* sky;
    // The keys expected after the start, where nullopt means still absent.
    std::optional<int> indexAfter, typeAfter;
};

class RestoreTest : public SwitchBGTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTest, TheSavedChoiceComesBackAtStartAsTheLevelAllows) {
    const RestoreCase& c = GetParam();
    if (c.index) eng->settings().setInt("SkyBoxMaterial", *c.index);
    if (c.type) eng->settings().setInt("BgImgType", *c.type);
    start(c.level);
    EXPECT_EQ(sky(), c.sky);
    EXPECT_EQ(saved("SkyBoxMaterial"), c.indexAfter);
    EXPECT_EQ(saved("BgImgType"), c.typeAfter);
}

// Type 0 at level 4 is restored as type 1 and written back. At level 2 the sky falls back to 0
// while keys 5 and 2 stay. Index 15 is still accepted, but 16 shows sky 0 and keeps its key.
INSTANTIATE_TEST_SUITE_P(
    Saved, RestoreTest,
    ::testing::Values(RestoreCase{"TimeOfDayNeverTypedAtLevel4", 4, 5, 0, "Materials/SwitchBG/type/0", 5, 1},
                      RestoreCase{"TimeOfDayEveningAtLevel5", 5, 5, 3, "Materials/SwitchBG/type/2", 5, 3},
                      RestoreCase{"TimeOfDayAtLevel2KeepsTheKeys", 2, 5, 2, "Materials/SwitchBG/0", 5, 2},
                      RestoreCase{"Background15", 1, 15, std::nullopt, "Materials/SwitchBG/15", 15, std::nullopt},
                      RestoreCase{"PastTheList", 4, 16, std::nullopt, "Materials/SwitchBG/0", 16, std::nullopt},
                      RestoreCase{"NothingSaved", 4, std::nullopt, std::nullopt, "Materials/SwitchBG/0", std::nullopt,
                                  std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
