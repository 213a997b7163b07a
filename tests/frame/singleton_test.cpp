/*
 * Checks how long singletons live and who can reach them: scene components that persist or die
 * with their scene, plain objects created on demand, and state kept outside components. Small
 * local types cover the general rules, and the app's own managers then cover the interfaces,
 * tokens and configuration built on them. Scene files written in SetUp supply competing copies,
 * and loading one after another shows which copy stays registered. Several cases open a second
 * engine while the first is alive, because each engine must see its own instances and the first
 * must get its own back when the second is gone.
 */
#include <gtest/gtest.h>

#include <any>

#include "app/character/PiboEmotionMgr.h"
#include "app/conversation/AIUIManager.h"
#include "app/conversation/ToWord.h"
#include "app/frame/AppConfig.h"
#include "app/frame/ChildRecord.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/EventCenter.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/IdleClock.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/MenuIcons.h"
#include "app/frame/MonoSington.h"
#include "app/frame/SettingIcons.h"
#include "app/frame/Sington.h"
#include "app/growth/PlayerInfo.h"
#include "app/routine/WaitInteractMgr.h"
#include "app/startup/LoadSceneMgr.h"
#include "app/startup/SettingManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/store/SettingsStore.h"
#include "tests/support/TestApp.h"

using namespace pibo;

namespace {

// A persistent singleton whose value tells the copies apart: 1 in First, 2 in Second and 3 in
// Nested.
struct Keeper : MonoSington<Keeper> {
    int value = 0;
    void serialize(engine::FieldBinder& b) override {
        // The base call binds the shared fields such as "global"; without it, an override would
        // leave them unread from the scene data.
        MonoSington::serialize(b);
        b("value", value);
    }
};
// Registration lets the scene files name the type in their "type" entries.
ENGINE_COMPONENT(Keeper)

struct Local : MonoSington<Local> {};
ENGINE_COMPONENT(Local)

struct Counter : Sington<Counter> {
    // Starts at 0, so a non-zero value shows that an instance has been used before.
    int value = 0;
};

class SingletonTest : public ::testing::Test, protected pibo::test::TestApp {
protected:
    void SetUp() override {
        dir.write("scenes/First.json", R"({"objects": [
            {"name": "KeeperA", "components": [{"type": "Keeper", "value": 1}]},
            {"name": "LocalA", "components": [{"type": "Local", "global": false}]}]})");
        dir.write("scenes/Second.json", R"({"objects": [
            {"name": "KeeperB", "components": [{"type": "Keeper", "value": 2}]},
            {"name": "LocalB", "components": [{"type": "Local", "global": false}]}]})");
        dir.write("scenes/Nested.json", R"({"objects": [
            {"name": "Canvas", "children": [{"name": "HUD", "components": [{"type": "Keeper", "value": 3}]}]}]})");
        startEngine(dir.path(), true);
    }
};

TEST_F(SingletonTest, ASecondGlobalCopyIsRemovedAndTheFirstStaysRegistered) {
    eng->scenes().loadScene("First");
    Keeper* first = Keeper::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 1);
    eng->scenes().loadScene("Second");
    // Gives the removal of the surplus copy a frame to finish before the scene is searched for it.
    eng->tick(0.016);
    EXPECT_EQ(Keeper::Instance(), first);  // survived the scene change
    EXPECT_EQ(eng->scenes().find("KeeperB"), nullptr);
    EXPECT_NE(eng->scenes().find("KeeperA"), nullptr);

    // A non-global one dies with its scene and is found lazily in the next.
    Local* second = Local::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->gameObject()->name(), "LocalB");
}

// Keeper sits on HUD, a child of Canvas, so it is not carried over although it is global. The old
// instance must also give up its registration, or the copy in the reloaded scene would be taken
// for a duplicate and removed.
TEST_F(SingletonTest, AGlobalComponentBelowTheTopLevelDiesWithItsSceneAndTheNextCopyRegisters) {
    eng->scenes().loadScene("Nested");
    ASSERT_NE(Keeper::Instance(), nullptr);
    auto first = Keeper::Instance()->shared_from_this();  // kept so its address is not reused
    eng->scenes().loadScene("Nested");
    eng->tick(0.016);
    EXPECT_TRUE(first->isDestroyed());
    Keeper* second = Keeper::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.get());
    EXPECT_EQ(second->gameObject()->scene(), eng->scenes().activeScene());
    // Nothing may have been moved into the persistent scene on the way, neither HUD nor its
    // parent.
    EXPECT_TRUE(eng->scenes().persistentScene().roots().empty());
}

TEST_F(SingletonTest, InstanceIsNullWithoutTheComponentAndAfterItWasDestroyed) {
    eng->scenes().createScene("Empty");
    EXPECT_EQ(Local::Instance(), nullptr);
    auto obj = engine::GameObject::create("L");
    Local* l = obj->addComponent<Local>();
    // No scene data sets the flag for a component added in code, so it is cleared by hand; Keeper
    // shows that the default is to persist.
    l->global = false;
    EXPECT_EQ(Local::Instance(), l);
    obj->destroy();
    eng->tick(0.016);
    EXPECT_EQ(Local::Instance(), nullptr);
}

TEST_F(SingletonTest, TheFrameInterfacesReachTheComponentsThatImplementThem) {
    dir.write("scenes/Main.json", R"({"objects": [
        {"name": "AIUIManager", "components": [{"type": "AIUIManager", "global": false}]},
        {"name": "WaitInteractMgr", "components": [{"type": "WaitInteractMgr", "global": false}]},
        {"name": "PlayerInfo", "components": [{"type": "PlayerInfo", "global": false}]},
        {"name": "SettingManager", "components": [{"type": "SettingManager", "global": false}]}]})");
    struct Case {
        const char* name;
        // Functions rather than stored pointers, because each pair is evaluated both before and
        // after the scene is loaded. The cast to the interface comes before the conversion to a
        // plain address: with several bases, the LineSpeaker and MenuIcons parts of one
        // AIUIManager can have different addresses, and void pointers are compared without
        // adjustment.
        std::function<const void*()> got, want;
    };
    const std::vector<Case> cases = {
        {"LineSpeaker", [] { return LineSpeaker::Current(); },
         [] { return static_cast<LineSpeaker*>(AIUIManager::Instance()); }},
        {"MenuIcons", [] { return MenuIcons::Current(); },
         [] { return static_cast<MenuIcons*>(AIUIManager::Instance()); }},
        {"IdleClock", [] { return IdleClock::Current(); },
         [] { return static_cast<IdleClock*>(WaitInteractMgr::Instance()); }},
        {"ChildRecord", [] { return ChildRecord::Current(); },
         [] { return static_cast<ChildRecord*>(PlayerInfo::Instance()); }},
        {"SettingIcons", [] { return SettingIcons::Current(); },
         [] { return static_cast<SettingIcons*>(SettingManager::Instance()); }},
    };
    eng->scenes().createScene("Empty");
    for (const Case& c : cases) EXPECT_EQ(c.got(), nullptr) << c.name << " without its scene";
    ASSERT_TRUE(eng->scenes().loadScene("Main"));
    for (const Case& c : cases) {
        // Checked first because two null pointers would compare equal and let the next check pass
        // without any component.
        EXPECT_NE(c.want(), nullptr) << c.name;
        EXPECT_EQ(c.got(), c.want()) << c.name;
    }
    EXPECT_EQ(EmotionPlayer::Current(), static_cast<EmotionPlayer*>(PiboEmotionMgr::Instance()));

    // The record's token when it holds one, else the host's.
    GlobalConfig::Instance()->SetToken("host-token");
    EXPECT_EQ(ChildRecord::TokenOrGlobal(), "host-token") << "no record yet";
    auto* info = PlayerInfo::Instance();
    info->playInfo = std::make_shared<Player_Vesk>();
    for (const auto& [held, used] :
         std::vector<std::pair<std::string, std::string>>{{"", "host-token"}, {"record-token", "record-token"}}) {
        info->playInfo->data.token = held;
        EXPECT_EQ(ChildRecord::TokenOrGlobal(), used) << held;
    }
}

// A new engine is a fresh app; when it goes, the engine before it has its own singletons back.
TEST_F(SingletonTest, EachEngineHasItsOwnSingletons) {
    eng->scenes().loadScene("First");
    Counter::Instance()->value = 7;
    Keeper* first = Keeper::Instance();
    ASSERT_NE(first, nullptr);
    {
        // Runs with the same options, so it reads the same scene files while the first engine
        // still holds its Keeper with value 1. Finding 2 here shows that the two registrations do
        // not meet.
        engine::Engine second(eng->options());
        EXPECT_EQ(Counter::Instance()->value, 0);
        EXPECT_EQ(Keeper::Instance(), nullptr);
        second.scenes().loadScene("Second");
        second.tick(0.016);
        ASSERT_NE(Keeper::Instance(), nullptr);
        EXPECT_EQ(Keeper::Instance()->value, 2);  // registered in its own engine, not removed as a copy
        EXPECT_NE(second.scenes().find("KeeperB"), nullptr);
    }
    // Leaving the block destroyed the second engine, so these lookups must reach the first one's
    // instances again, with the 7 still in place.
    EXPECT_EQ(Counter::Instance()->value, 7);
    EXPECT_EQ(Keeper::Instance(), first);
}

// What the start-up and the recognition button keep beyond their components' lives is per engine
// as well.
TEST_F(SingletonTest, StateKeptBeyondAComponentIsPerEngine) {
    // Pairs a setter with a test for "no longer the default", so flags, strings and a callback can
    // go through the same three passes: set in the first engine, unset in the second, still set
    // back in the first. A plain static would fail the middle pass.
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<bool()> isSet;
    };
    const std::vector<Case> cases = {
        {"isAndCon", [] { LoadSceneMgr::flags().isAndCon = true; }, [] { return LoadSceneMgr::flags().isAndCon; }},
        {"checkUpdate", [] { LoadSceneMgr::flags().checkUpdate = true; },
         [] { return LoadSceneMgr::flags().checkUpdate; }},
        {"token", [] { ToWord::state().token = "baidu-token"; }, [] { return !ToWord::state().token.empty(); }},
        {"speech", [] { ToWord::state().speech = "AAAA"; }, [] { return !ToWord::state().speech.empty(); }},
        {"audioToString", [] { ToWord::state().audioToString = "你好"; },
         [] { return !ToWord::state().audioToString.empty(); }},
        {"tulingTextTurn", [] { ToWord::state().tulingTextTurn = [] {}; },
         [] { return static_cast<bool>(ToWord::state().tulingTextTurn); }},
    };
    for (const Case& c : cases) c.set();
    {
        engine::Engine second(eng->options());
        for (const Case& c : cases) EXPECT_FALSE(c.isSet()) << c.name << " in a new engine";
    }
    for (const Case& c : cases) EXPECT_TRUE(c.isSet()) << c.name << " back in the first engine";
}

TEST_F(SingletonTest, GetTokenSeesAValueWrittenToTheStoreByAnotherPath) {
    auto* cfg = GlobalConfig::Instance();
    cfg->SetToken("first-token");
    EXPECT_EQ(eng->settings().getString("token"), "first-token");
    {
        // A second store on the same database file changes the token without GlobalConfig knowing.
        // GetToken must therefore read the store instead of trusting the value it last set, and
        // must bring Ttoken up to date as well. The block closes this store before the read.
        engine::SettingsStore other(dir.file("data/settings.db"));
        other.setString("token", "written-elsewhere");
    }
    EXPECT_EQ(cfg->GetToken(), "written-elsewhere");
    EXPECT_EQ(cfg->Ttoken, "written-elsewhere");
    EXPECT_EQ(cfg->gameState(), GameState::NORMAL);
}

TEST_F(SingletonTest, ReadingTheTokenWritesNothingAndSettingItWritesOnlyAChange) {
    std::vector<std::string> writes;
    // The hook records the key of each write, so the test can count writes that leave no other
    // trace. One write after tok-a, still one after three reads and a repeated set, then two after
    // tok-b.
    eng->settings().onSet = [&](const std::string& key, const engine::SettingValue&) { writes.push_back(key); };
    auto* cfg = GlobalConfig::Instance();
    cfg->SetToken("tok-a");
    EXPECT_EQ(writes.size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cfg->GetToken(), "tok-a");
    cfg->SetToken("tok-a");
    EXPECT_EQ(writes.size(), 1u) << "an unchanged token is not written again";
    cfg->SetToken("tok-b");
    EXPECT_EQ(writes, (std::vector<std::string>{"token", "token"}));
    EXPECT_EQ(eng->settings().getString("token"), "tok-b");
    EXPECT_EQ(cfg->Ttoken, "tok-b");
}

TEST_F(SingletonTest, TheLoginSwitchComesFromTheConfiguration) {
    struct Case {
        const char* config;
        bool isUseASLogin;
    };
    // The last case leaves the key out and expects true, so the login switch is on unless the
    // configuration turns it off.
    for (auto c :
         {Case{R"({"isUseASLogin": false})", false}, Case{R"({"isUseASLogin": true})", true}, Case{R"({})", true}}) {
        SCOPED_TRACE(c.config);
        engine::Engine fresh(eng->options());  // a fresh app reads its configuration anew
        // The configuration is loaded before GlobalConfig is first asked for in this engine, so
        // the switch is taken from the values under test.
        AppConfig::Instance()->loadJson(Json::parse(c.config));
        EXPECT_EQ(GlobalConfig::Instance()->isUseASLogin, c.isUseASLogin);
    }
}

TEST_F(SingletonTest, EventCenterDispatchesToKnownNamesOnly) {
    eng->scenes().createScene("Events");
    auto* ec = engine::GameObject::create("EC")->addComponent<EventCenter>();
    int got = 0;
    // The action is kept in a variable because remove needs the same one that was passed to
    // listen. Its cast throws on anything but an int, so the events sent to it carry ints.
    auto a = EventCenter::MakeAction([&](const std::any& p) { got += std::any_cast<int>(p); });
    EXPECT_NO_THROW(ec->dispatch("nobody", 1));
    ec->listen("add", a);
    ec->dispatch("add", 2);
    ec->remove("add", a);
    ec->dispatch("add", 5);
    // Only the 2 sent while listening counts; a delivery after the removal would have made it 7.
    EXPECT_EQ(got, 2);
    ec->listen("add", a);
    ec->removeAll("add");
    ec->dispatch("add", 5);
    EXPECT_EQ(got, 2);
}

}  // namespace
