/*
 * Loads a scripted scene into an engine and checks how sound sources, HUD bars and a skybox
 * material react to calls and to passing time. Every MusicTest case starts from its own setup: the
 * scene and clip list are written to disk, the engine starts, and the scene is loaded before the
 * music component is fetched. The cases then call a component, advance the engine with runFor or
 * tick, and read the result from the engine objects rather than from the component. The skybox
 * case needs neither HUD nor sounds, so it builds its own small engine.
 */
#include <gtest/gtest.h>

#include "app/frame/MusicManeger.h"
#include "app/frame/UIMgr.h"
#include "app/startup/RotateSkyBox.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/TestApp.h"

using namespace pibo;

namespace {

// The component finds its sources by path, so "Music/S" and the rest must match the child names
// below; src() builds the same paths. K carries its clip here because playKeyboardSound is given
// only a switch, not a clip index.
const char* kScene = R"({"objects": [
  {"name": "Music", "components": [{"type": "MusicManeger", "global": false,
     "effectClips": ["fx0", "fx1"], "musicClips": ["bgm"], "exerciseMusicClips": ["ex"],
     "sourceMusic": "Music/S", "talkMusic": "Music/T", "effectMusic": "Music/E",
     "takeExerciseMusic": "Music/X", "storyMusic": "Music/St", "keyboardSound": "Music/K"}],
   "children": [
     {"name": "S", "components": [{"type": "AudioSource"}]}, {"name": "T", "components": [{"type": "AudioSource"}]},
     {"name": "E", "components": [{"type": "AudioSource"}]}, {"name": "X", "components": [{"type": "AudioSource"}]},
     {"name": "St", "components": [{"type": "AudioSource"}]},
     {"name": "K", "components": [{"type": "AudioSource", "clip": "fx0"}]}]},
  {"name": "HUD", "components": [{"type": "UIMgr", "global": false, "topBarBG": "HUD/Top", "bottomBarBG": "HUD/Bottom",
     "energonCtrl": "HUD/Energon", "pcoinCtrl": "HUD/Coin"}],
   "children": [{"name": "Top", "components": [{"type": "RectTransform"}]},
                {"name": "Bottom", "components": [{"type": "RectTransform"}]},
                {"name": "Energon"}, {"name": "Coin"}]}
]})";

class MusicTest : public ::testing::Test, protected pibo::test::TestApp {
protected:
    MusicManeger* m = nullptr;
    void SetUp() override {
        dir.write("scenes/Main.json", kScene);
        dir.write("clips.json", R"({"clips": [{"name": "fx0", "length": 1.0}, {"name": "fx1", "length": 2.0},
                                               {"name": "bgm", "length": 30.0}, {"name": "ex", "length": 20.0}]})");
        startEngine(dir.path(), false);
        ASSERT_TRUE(eng->scenes().loadScene("Main"));
        m = MusicManeger::Instance();
        ASSERT_NE(m, nullptr);
    }
    // Accepts only the child names used in the scene above; the found object is dereferenced
    // without a check.
    engine::AudioSource* src(const char* name) {
        return eng->scenes().find(std::string("Music/") + name)->getComponent<engine::AudioSource>();
    }
};

TEST_F(MusicTest, SourcesPlayByClipIndex) {
    m->Init();
    EXPECT_FLOAT_EQ(src("S")->volume(), MusicManeger::MUSIC_DEFAULT_VOLUME);
    m->PlayMusicClip(0);
    EXPECT_TRUE(src("S")->loop());
    // bgm lasts 30 s, so at 40 s only a looping source can still be playing.
    eng->runFor(40);
    EXPECT_TRUE(src("S")->isPlaying());  // background music loops
    m->toggleMusic(false);
    EXPECT_FALSE(src("S")->isPlaying());
    m->toggleMusic(true);
    EXPECT_TRUE(src("S")->isPlaying());

    m->PlayEffectClip(1);
    m->PlayEffectClip(0);  // replaces the effect playing now
    EXPECT_EQ(src("E")->clip()->name(), "fx0");
    // fx0 ends after 1.0 s. Had fx1 with its 2.0 s still been playing, the source would be busy at
    // 1.1 s, so this also confirms the replacement.
    eng->runFor(1.1);
    EXPECT_FALSE(src("E")->isPlaying());  // not looping
    m->PlayEffectClip(7);                 // no such clip: nothing plays, nothing breaks
    EXPECT_FALSE(src("E")->isPlaying());

    m->PlayTakeExerciseMusic(true);
    EXPECT_TRUE(src("X")->isPlaying());
    m->PlayTakeExerciseMusic(false);
    EXPECT_FALSE(src("X")->isPlaying());
    m->playKeyboardSound(true);
    // Three seconds is three times the length of fx0, so the keyboard sound must be looping.
    eng->runFor(3);
    EXPECT_TRUE(src("K")->isPlaying());
}

TEST_F(MusicTest, HudBarsFollowTheScreenAndTheDisplaySwitchHidesItsParts) {
    // The size has to be set before the first tick, because the bars are placed from it then. With
    // a height of 2000 the top bar's lower edge is expected at 1736 and the bottom bar's upper
    // edge at -1730.
    eng->device().setScreenSize(1080, 2000);
    eng->tick(0.016);  // start() places the bars
    auto* top = eng->scenes().find("HUD/Top")->getComponent<engine::RectTransform>();
    auto* bottom = eng->scenes().find("HUD/Bottom")->getComponent<engine::RectTransform>();
    EXPECT_NEAR(top->offsetMin().y, 0.868f * 2000, 0.01);
    EXPECT_NEAR(bottom->offsetMax().y, -0.865f * 2000, 0.01);
    UIMgr::Instance()->showUIForWaitInteract(false);
    EXPECT_FALSE(eng->scenes().find("HUD/Energon")->activeSelf());
    EXPECT_FALSE(eng->scenes().find("HUD/Coin")->activeSelf());
    UIMgr::Instance()->showUIForWaitInteract(true);
    EXPECT_TRUE(eng->scenes().find("HUD/Coin")->activeSelf());
}

}  // namespace

namespace {

TEST(RotateSkyBoxTest, TheSkyFollowsTheRotationEveryFrame) {
    // Declared before the engine so that it is destroyed after it, which keeps the configuration
    // directory in place for the engine's whole life.
    TempDir dir;
    dir.write("scenes/Sky.json", R"({"objects": [{"name": "Sky", "components": [
        {"type": "RotateSkyBox", "global": false, "rot": 15, "skyMaterial": "Skybox"}]}]})");
    engine::Engine::Options o;
    o.configDir = dir.path();
    engine::Engine eng(o);
    ASSERT_TRUE(eng.scenes().loadScene("Sky"));
    auto* sky = RotateSkyBox::Instance();
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(sky->skyMaterial, nullptr);
    eng.tick(0.016);
    EXPECT_FLOAT_EQ(sky->skyMaterial->getFloat("_Rotation"), 15);
    // A second, different value shows that the field is read again on a later frame and not just
    // once at start.
    sky->rot = 200;
    eng.tick(0.016);
    EXPECT_FLOAT_EQ(sky->skyMaterial->getFloat("_Rotation"), 200);
}

}  // namespace
