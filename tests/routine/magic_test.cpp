// Magic shows in the authored main scene against pibo-server on loopback: each trick's timetable
// on the virtual clock, the choice of trick by level, stopping a show, and how idle interaction
// starts one and goes on after it.
#include <map>
#include <set>

#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/DoMagicCtrl.h"
#include "app/routine/DoMagicMgr.h"
#include "app/routine/MagicFlowerCtrl.h"
#include "app/routine/MagicRubixcubeCtrl.h"
#include "app/routine/MagicSign2Ctrl.h"
#include "app/routine/MagicSignCtrl.h"
#include "app/routine/WaitInteractCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/anim/Camera.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/SimulatedFinger.h"
#include "engine/log/EventLog.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/support/GrowthServer.h"

namespace {

using engine::GameObject;
using pibo::MagicTrick;

// start() brings up the main scene at a level and disarms idle interaction; a test then starts a
// trick itself, through the manager or through the idle request. Sounds, spoken lines and music
// changes are recorded with their engine time, so a show can be compared with its timetable after
// it has been played through.
class MagicTest : public GrowthFixture {
protected:
    std::vector<std::pair<double, std::string>> said;
    std::vector<std::pair<double, std::string>> sounds;  // one-shots
    std::vector<std::pair<double, std::string>> music;   // clips on the music source

    // The audio hook captures this fixture and is reached through eng, so it is removed before the
    // base class takes things down.
    void TearDown() override {
        engine::AudioSystem::of(*eng).onPlay = nullptr;
        GrowthFixture::TearDown();
    }
    void start(int level) {
        seed({{"level", level}, {"hp", 100}, {"signedInToday", true}, {"guide", {{"main", "1"}}}});
        eng->events().onRecord = [this](const engine::Json& rec) {
            if (rec.value("kind", "") == "say") said.emplace_back(eng->time(), rec.value("text", ""));
        };
        engine::AudioSystem::of(*eng).onPlay = [this](const engine::AudioPlayEvent& e) {
            // One-shots are the tricks' effects. Of the rest only clips on the music source are
            // kept, so other looping sounds do not get into the music list.
            if (e.oneShot)
                sounds.emplace_back(eng->time(), e.clip);
            else if (e.path == "MusicManeger/SourceMusic")
                music.emplace_back(eng->time(), e.clip);
        };
        // The level table starts the scene several times in one test; counting the earlier
        // requests first makes the wait below hold out for the one this start sends.
        const size_t firsts = requests("/apinew/UserGetUserFirst").size();
        startMainScene();
        ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> D: the greeting has finished"); }));
        ASSERT_TRUE(runUntil(
            [&] { return requests("/apinew/UserGetUserFirst").size() > firsts && eng->http().inFlight() == 0; }));
        // The instance can still hold the level of an earlier start, so it must match the one just
        // seeded.
        ASSERT_TRUE(runUntil(
            [&] { return pibo::UserFirstInfo::Instance() && pibo::UserFirstInfo::Instance()->level == level; }));
        eng->runFor(1);
        // Keeps idle interaction from starting something during a test, and makes a true
        // idleArmed() afterwards mean that the show's end or its stop armed it.
        idle().cancelWaitInteractFun();
        said.clear();
        sounds.clear();
        music.clear();
    }
    pibo::WaitInteractMgr& idle() { return *pibo::WaitInteractMgr::Instance(); }
    pibo::DoMagicMgr& mgr() { return *pibo::DoMagicMgr::Instance(); }
    bool idleArmed() { return idle().isInvoking("waitInteract") || idle().ctrl()->isInvoking("reqData"); }
    GameObject* obj(const std::string& path) { return eng->scenes().find(path); }
    bool shown(const std::string& path) {
        auto* o = obj(path);
        return o && o->activeInHierarchy();
    }
    // Fetched through the common base type, so tests start, watch and stop any trick in the same
    // way. The name has to exist under "Magic", as the result of the lookup is used directly.
    MagicTrick* trick(const std::string& name) { return obj("Magic/" + name)->getComponent<MagicTrick>(); }
    // Every live object of that name anywhere in the scene.
    std::vector<GameObject*> named(const std::string& name) {
        std::vector<GameObject*> out;
        eng->scenes().walk(
            [&](GameObject& o) {
                // Objects already marked for destruction are passed over, so a prop counts as gone
                // as soon as its trick has disposed of it.
                if (o.name() == name && !o.isMarkedForDestroy()) out.push_back(&o);
                return false;
            },
            true);
        return out;
    }
    // One active object of the name is enough. A destroyed prop and one that is merely inactive
    // both count as not shown.
    bool propShown(const std::string& name) {
        for (auto* o : named(name))
            if (o->activeInHierarchy()) return true;
        return false;
    }
    float musicVolume() { return engine::alive(pibo::MusicManeger::Instance()->sourceMusic)->volume(); }
    // Exactly `seconds` of the virtual clock.
    void advance(double seconds) {
        // Adding 0.5 rounds to the nearest tick: 0.1 s is 6 ticks even if the product comes out
        // slightly below 6, where plain truncation would give 5.
        for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i) eng->tick(1.0 / 60);
    }
};

// Each trick's steps at their times: the sounds, the props shown and hidden, and the end.
TEST_F(MagicTest, EachTrickKeepsItsTimetable) {
    // A check of one prop at one moment. They often come in pairs around a step: Fire is still off
    // at 2.3 and on at 2.36, with the sound of that step at 2.33.
    struct Shows {
        double t;
        const char* prop;
        bool on;
    };
    struct Row {
        const char* trick;
        int level;
        const char* line;
        const char* music;
        float volume;  // while it plays; < 0: the volume is left as it was
        // Keyed by seconds from the start; clips that share a step are listed in the order in
        // which they are played.
        std::map<double, std::vector<std::string>> sounds;
        // Must be in ascending order of time, as the walk below goes through the list once with a
        // single index. Equal times are fine.
        std::vector<Shows> props;
        double end;
    } rows[] = {
        {"DoMagicCtrl",
         1,
         "别眨眼看清楚哦",
         "bgm_07",
         0.5f,
         {{0.93, {"sfx_29"}}, {2.93, {"sfx_30", "sfx_25"}}},
         {{0.5, "MagicBall", true}, {2.9, "MagicBall", true}, {2.96, "MagicBall", false}, {2.96, "Confetti", true}},
         5.93},
        {"DoMagicCtrl",
         5,
         "见证奇迹的时刻",
         "bgm_15",
         1,
         {{2.33, {"sfx_26", "sfx_24"}}, {9.8, {"sfx_28", "sfx_25"}}},
         {{2.3, "Fire", false},
          {2.36, "Fire", true},
          {9.63, "Smoke", false},
          {9.7, "Smoke", true},
          {9.7, "Fire", false},
          {9.77, "Bird", false},
          {9.83, "Bird", true},
          {11.37, "Smoke", true},
          {11.43, "Smoke", false}},
         13.8},
        {"MagicSign2Ctrl",
         2,
         "别眨眼看清楚哦",
         "bgm_07",
         0.5f,
         {{0.83, {"sfx_27", "sfx_28"}}, {2.83, {"sfx_25"}}},
         {{0.8, "Bird", false}, {0.86, "Bird", true}},
         4.83},
        {"MagicRubixcubeCtrl",
         3,
         "别眨眼看清楚哦",
         "bgm_07",
         0.5f,
         {{1.83, {"sfx_30", "sfx_25"}}},
         {{0.51, "RubixCube", false},
          {0.57, "RubixCube", true},
          {1.8, "Confetti", false},
          {1.86, "RubixCube", false},
          {1.86, "Confetti", true}},
         3.83},
        {"MagicSignCtrl",
         5,
         "来，一起看烟花",
         "bgm_07",
         0.5f,
         {{0.5, {"sfx_33"}}, {2.5, {"sfx_25"}}},
         {{0.47, "Fireworks", false}, {0.53, "Fireworks", true}},
         4.5},
        {"MagicFlowerCtrl",
         5,
         "见证奇迹的时刻",
         "bgm_07",
         -1,
         {{2.66, {"sfx_30", "sfx_25"}}},
         {{0.88, "Flower", false},
          {0.95, "Flower", true},
          {1.63, "petalss", false},
          {1.69, "petalss", true},
          {2.63, "Flower", true},
          {2.69, "Flower", false},
          {2.69, "Confetti", true}},
         5.23},
    };
    int lastLevel = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.trick) + " at level " + std::to_string(r.level));
        // A new scene only when the level changes. The last two rows are both level 5, so the
        // flower trick runs in the scene where the fireworks have just ended.
        if (r.level != lastLevel) start(r.level);
        lastLevel = r.level;
        // A volume that no row sets, so a trick that changes it can be told from one that leaves
        // it alone.
        pibo::MusicManeger::Instance()->ChangeMusicVolume(0.3f);
        said.clear();
        sounds.clear();
        music.clear();
        MagicTrick* t = trick(r.trick);
        // Taken before work(), because the wait for the spoken line may already move the clock.
        // The checks below go by the time since this point, not by a count of ticks.
        const double t0 = eng->time();
        t->work();
        EXPECT_TRUE(t->running);
        EXPECT_TRUE(shown("MainCanvas/statedisplay"));
        EXPECT_EQ(obj("MainCanvas/statedisplay/Text")->getComponent<engine::Text>()->text(), "魔术表演中");
        EXPECT_FALSE(shown("MainCanvas/HUD/EnergonCtrl"));
        // Guards the back() below, which must not be called on an empty list.
        ASSERT_FALSE(music.empty());
        EXPECT_EQ(music.back().second, r.music);
        EXPECT_FLOAT_EQ(musicVolume(), r.volume < 0 ? 0.3f : r.volume);
        ASSERT_TRUE(runUntilReplied([&] { return !said.empty(); }));
        EXPECT_EQ(said[0].second, r.line);

        // Walk the clock in steps of a tick and check each expectation at its moment.
        size_t nextProp = 0;
        // Stops about three ticks before the end. The props in the table all have their last check
        // earlier than that, so none is left over.
        while (eng->time() - t0 < r.end - 0.05) {
            eng->tick(1.0 / 60);
            // A loop and not an if, since one tick can reach several checks: MagicBall and
            // Confetti are both looked at at 2.96.
            while (nextProp < r.props.size() && eng->time() - t0 >= r.props[nextProp].t) {
                const Shows& s = r.props[nextProp++];
                EXPECT_EQ(propShown(s.prop), s.on) << s.prop << " at " << s.t;
            }
        }
        EXPECT_TRUE(t->running) << "still on just before its end";
        // Carries the clock past the end and so pins it down from both sides: for an end at 4.5
        // the trick still runs at about 4.45 and has stopped by about 4.57.
        advance(0.1);
        EXPECT_FALSE(t->running);
        EXPECT_FALSE(shown("MainCanvas/statedisplay"));
        EXPECT_TRUE(shown("MainCanvas/HUD/EnergonCtrl"));
        EXPECT_EQ(music.back().second, "bgm_00");
        // A trick that set the volume puts back the default, not the 0.3 from before the show; one
        // that did not touch it leaves the 0.3.
        EXPECT_FLOAT_EQ(musicVolume(), r.volume < 0 ? 0.3f : pibo::MusicManeger::MUSIC_DEFAULT_VOLUME);
        EXPECT_TRUE(idleArmed()) << "the end re-arms idle interaction";
        idle().cancelWaitInteractFun();

        // The sounds at their times (one tick of slack), and no others.
        std::map<double, std::vector<std::string>> heard;
        for (auto& [at, clip] : sounds) {
            bool matched = false;
            for (auto& [want, clips] : r.sounds)
                if (at - t0 >= want - 1e-6 && at - t0 <= want + 1.5 / 60) {
                    heard[want].push_back(clip);
                    matched = true;
                }
            EXPECT_TRUE(matched) << clip << " at " << at - t0;
        }
        // The flag above catches sounds that nobody expected; this comparison catches missing
        // ones, doubled ones and a wrong order within a step.
        EXPECT_EQ(heard, r.sounds);
        // Leaves time for props that outlast the end of their trick to be cleared away.
        advance(5);
        EXPECT_TRUE(named("Fire").empty() && named("Smoke").empty() && named("RubixCube").empty() &&
                    named("Flower").empty() && named("Fireworks").empty() && named("MagicBall").empty())
            << "the props are gone";
    }
}

TEST_F(MagicTest, TheLevelChoosesTheTrick) {
    struct Row {
        int level;
        // The tricks that have to turn up at this level; any other one fails the test as well.
        std::set<std::string> may;
    } rows[] = {
        {1, {"DoMagicCtrl"}},
        {2, {"MagicSign2Ctrl"}},
        {3, {"MagicSign2Ctrl", "MagicRubixcubeCtrl"}},
        {4, {"MagicSign2Ctrl"}},
        {5, {"DoMagicCtrl", "MagicRubixcubeCtrl", "MagicSignCtrl", "MagicSign2Ctrl"}},
    };
    // The flower trick is in no row's set, so listing it here checks that the choice by level does
    // not bring it up.
    const char* all[] = {"DoMagicCtrl", "MagicSign2Ctrl", "MagicRubixcubeCtrl", "MagicSignCtrl", "MagicFlowerCtrl"};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level);
        start(r.level);
        std::set<std::string> seen;
        // The choice varies from run to run, and all permitted tricks must be seen. If four were
        // equally likely, a given one would be absent from 40 runs about once in 100,000 tries.
        for (int i = 0; i < 40; ++i) {
            mgr().work();
            EXPECT_TRUE(mgr().running());
            EXPECT_TRUE(idle().doingMagic());
            for (const char* n : all)
                if (trick(n)->running) seen.insert(n);
            // Stopped before the next choice, so that only the newly chosen trick is running when
            // the names are collected.
            idle().stopTheMagic();
            EXPECT_FALSE(mgr().running());
        }
        EXPECT_EQ(seen, r.may);
    }
    // The birds at level 2 run until 4.83 s after their start.
    start(2);
    mgr().work();
    // At 4.8 s the show is just short of its end at 4.83 s; the next 0.1 s takes it past.
    advance(4.8);
    EXPECT_TRUE(mgr().running());
    advance(0.1);
    EXPECT_FALSE(mgr().running());
}

TEST_F(MagicTest, StoppingTheCubeClearsItWithoutReArmingIdleInteraction) {
    start(3);
    auto* cube = trick("MagicRubixcubeCtrl");
    cube->work();
    auto* mask = obj("PopupMaskCanvas/Mask")->getComponent<engine::Image>();
    EXPECT_FLOAT_EQ(mask->color().a, 0) << "the popup mask is transparent during a show";
    advance(1);
    EXPECT_TRUE(propShown("RubixCube"));
    EXPECT_TRUE(mgr().running());
    // A stop from outside, as opposed to playing to the end: the scene is put back in the same
    // way, but idle interaction stays disarmed, which is for the caller to arm again.
    mgr().doStop();
    advance(0.1);
    EXPECT_FALSE(cube->running);
    EXPECT_TRUE(named("RubixCube").empty());
    // The trick's own confetti is gone; the task guide's effect under the follow camera stays.
    for (GameObject* o : named("Confetti")) EXPECT_EQ(o->parent()->name(), "Camera") << "a trick's confetti is left";
    EXPECT_EQ(music.back().second, "bgm_00");
    EXPECT_FLOAT_EQ(musicVolume(), pibo::MusicManeger::MUSIC_DEFAULT_VOLUME);
    EXPECT_TRUE(shown("MainCanvas/HUD/EnergonCtrl"));
    EXPECT_FALSE(shown("MainCanvas/statedisplay"));
    EXPECT_FLOAT_EQ(mask->color().a, 0.7f);
    EXPECT_FALSE(idleArmed());
    // Its timeline is gone with it: nothing happens at the old end.
    sounds.clear();
    // With the 1.1 s already gone this reaches 5.1 s, well past 3.83 s, where the cube trick would
    // have played its sounds and ended.
    advance(4);
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(idleArmed());
}

TEST_F(MagicTest, ATouchOnPiboStopsTheShowAndReArmsIdleInteraction) {
    start(2);
    mgr().work();
    // Between the birds' appearance at about 0.83 s and the end of the show at 4.83 s, so there is
    // something in the air to be cleared.
    advance(1.5);
    ASSERT_TRUE(propShown("Bird"));
    // P3 is the rig that the tests use for level 2, so the tap lands on the body that is on show.
    auto* body = obj("player1-5/P3/P3_colliders/body");
    const engine::Vec3 p = engine::Camera::main()->worldToScreen(body->worldPosition());
    engine::SimulatedFinger(eng->input()).tap({p.x, p.y}, eng->time() + 1.0 / 60, 0.05);
    ASSERT_TRUE(runUntil([&] { return !mgr().running(); }, 5));
    EXPECT_TRUE(named("Bird").empty()) << "birds still flying go with the stop";
    // Unlike the plain doStop() in the test before, a touch also sets the idle timer going again.
    EXPECT_TRUE(idle().isInvoking("waitInteract"));
}

TEST_F(MagicTest, IdleInteractionStartsAShowAndAsksAgainAfterIt) {
    start(4);
    httplib::Client c("127.0.0.1", server->port());
    // The test asks the server twice, once to get the show and once after it, so two interactions
    // are set up, the show first.
    for (int type : {5, 3}) {
        json details = type == 5 ? json{{"condition", "5_1"}} : json{{"condition", "3_4"}, {"text", "x"}};
        auto res = c.Post("/__admin/interact", json{{"mobile", kMobile}, {"type", type}, {"details", details}}.dump(),
                          "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    idle().askToInvokeWaitInteract(0);
    ASSERT_TRUE(runUntilReplied([&] { return mgr().running(); }, 20));
    EXPECT_TRUE(trick("MagicSign2Ctrl")->running) << "level 4 shows the birds";
    const double startedAt = eng->time();
    // Counted once the show is on, so the question that led to it is included and only a new one
    // can end the wait below.
    const size_t asked = requests("/apinew/WaitInteract").size();
    ASSERT_TRUE(runUntil([&] { return !mgr().running(); }));
    EXPECT_NEAR(eng->time() - startedAt, 4.83, 2.0 / 60);
    // Re-armed with delay 0: the next question 7 to 9 s after the end.
    const double endedAt = eng->time();
    ASSERT_TRUE(runUntilReplied([&] { return requests("/apinew/WaitInteract").size() > asked; }, 20));
    EXPECT_GE(eng->time() - endedAt, 7 - 1.0 / 60);
    EXPECT_LE(eng->time() - endedAt, 9 + 2.0 / 60);
}

TEST_F(MagicTest, WithoutATrickForTheLevelIdleInteractionGoesOn) {
    start(6);
    // No trick belongs to level 6, so work() returns with nothing running, and the doStop() after
    // it has to cope with that.
    mgr().work();
    EXPECT_FALSE(mgr().running());
    mgr().doStop();
    EXPECT_FALSE(shown("MainCanvas/statedisplay"));
    // With no show there is no end of a show to re-arm idle interaction, so this path has to do it
    // itself; otherwise Pibo would not ask again.
    idle().ctrl()->onDoMagic();
    EXPECT_TRUE(logged("onDoMagic>>> no magic show for level"));
    EXPECT_TRUE(idleArmed());
}

TEST_F(MagicTest, TheDevelopmentCycleShowsCubeFlowerAndFireworksTwiceEach) {
    start(5);
    // The seventh entry is the cube once more, which shows that the cycle starts over after six
    // calls. This is also a way to the flower trick, which the choice by level leaves out.
    const char* expect[] = {"MagicRubixcubeCtrl", "MagicRubixcubeCtrl", "MagicFlowerCtrl",   "MagicFlowerCtrl",
                            "MagicSignCtrl",      "MagicSignCtrl",      "MagicRubixcubeCtrl"};
    for (const char* want : expect) {
        SCOPED_TRACE(want);
        mgr().test();
        EXPECT_TRUE(trick(want)->running);
        // Each trick is stopped before the next call, so the running flag checked above belongs to
        // the show just started.
        trick(want)->doStop();
    }
}

}  // namespace
