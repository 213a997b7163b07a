/*
 * Checks the character's models, motions, materials, hit areas and turntable, mostly against the
 * authored config. The base fixture starts an engine on that config, adds the component motions
 * run on, instantiates the character prefab and ticks once. Tests then reach the models through
 * the prefab root's children and the behaviour through singletons such as Utils and
 * PiboEmotionMgr. Motion tests move the engine's time themselves and look just before and just
 * after the expected end. The turntable fixture adds a canvas and the show view on top, while the
 * two plain tests build engines of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/character/BodyPartCollider.h"
#include "app/character/CharacterImageCtrl.h"
#include "app/character/CharacterShowCtrl.h"
#include "app/character/ExpObjMgr.h"
#include "app/character/PiboEmotionMgr.h"
#include "app/character/PiboMatMgr.h"
#include "app/character/Utils.h"
#include "app/growth/PlayerInfo.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Camera.h"
#include "engine/anim/Renderer.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/input/InputSystem.h"
#include "engine/log/MemoryLogSink.h"
#include "engine/ui/Canvas.h"

using namespace pibo;
using engine::GameObject;
using engine::Vec3;

namespace {

// Indexed by level - 1, in the order of the root's first six children, so level 5 is "P9". The
// names are both expected object names and labels in failure messages.
const char* kModels[] = {"P1", "P3", "P4", "P7", "P9", "custom"};

// The main scene with the character prefab and the component the motion tasks run on.
class CharacterTest : public ::testing::Test {
protected:
    // Declared before the engine so that it exists when SetUp creates the engine and, as members
    // are destroyed in reverse order, is still there while the engine shuts down.
    engine::MemoryLogSink log;
    std::unique_ptr<engine::Engine> eng;
    // Not owned: the handle returned by instantiate goes out of scope at the end of SetUp, so this
    // stays valid only as long as the scene keeps the object.
    GameObject* root = nullptr;

    void SetUp() override {
        engine::Engine::Options o;
        o.configDir = std::string(PIBO_SOURCE_DIR) + "/config";
        eng = std::make_unique<engine::Engine>(o);
        eng->scenes().createScene("officalScene");
        GameObject::create("Player")->addComponent<PlayerInfo>();
        auto p = eng->resources().instantiate("Prefabs/player1-5", nullptr);
        // A fatal failure here leaves SetUp at once, and gtest then skips the test body, so no
        // test runs with a null root.
        ASSERT_TRUE(p);
        root = p.get();
        // One frame passes before a test body starts, so tests see the prefab after its first tick
        // and not in its freshly created state.
        eng->tick(1.0 / 60);
    }

    // Levels count from 1 and children from 0: model(1) is child 0. Level 0 would wrap to a huge
    // index, so callers must stay within 1 to 6.
    GameObject* model(int level) { return root->child(static_cast<size_t>(level) - 1); }
    // Shows the model of `level` and hides the others, as the growth code does.
    void showLevel(int level) {
        // No model has level 0, so showLevel(0) hides all six; tests use that to get a scene
        // without a current model.
        for (int l = 1; l <= 6; ++l) model(l)->setActive(l == level);
    }
};

TEST_F(CharacterTest, LevelModelsAreLaidOutByLevel) {
    // The authored data loads cleanly: every component type known, every reference found.
    for (auto& l : log.lines()) EXPECT_LT(int(l.level), int(engine::LogLevel::Warning)) << l.text;
    // At least six, not exactly six: the root may have further children behind the level models.
    ASSERT_GE(root->childCount(), 6u);
    for (int level = 1; level <= 6; ++level) {
        const std::string name = kModels[level - 1];
        GameObject* m = model(level);
        // Child 0 is the head (expression) rig and child 1 the body rig. The other tests index
        // children on this basis, so a changed order in the prefab would break them too.
        ASSERT_EQ(m->name(), name);
        EXPECT_EQ(m->child(0)->name(), name + "head");
        EXPECT_EQ(m->child(1)->name(), name + "body");
        EXPECT_TRUE(m->child(0)->activeSelf()) << name;
        EXPECT_FALSE(m->child(1)->activeSelf()) << name;
        // Expression rig: the normal figure shown, the happy one hidden.
        ASSERT_GE(m->child(0)->childCount(), 2u);
        EXPECT_TRUE(m->child(0)->child(0)->activeSelf());
        EXPECT_FALSE(m->child(0)->child(1)->activeSelf());
        // Level 1 is the model shown at the start, which is why tests that work on model(1) need
        // no showLevel call.
        EXPECT_EQ(m->activeSelf(), level == 1) << name;
    }
    // P9 is hidden at this point and so is its body rig, so these lookups also require that find
    // reaches inactive objects by path.
    EXPECT_NE(eng->scenes().find("player1-5/P9/P9head"), nullptr);
    EXPECT_NE(eng->scenes().find("player1-5/P9/P9body"), nullptr);
}

TEST_F(CharacterTest, EveryModelHasItsBodyPartCollidersOnLayer8) {
    for (int level = 1; level <= 6; ++level) {
        std::vector<BodyPartCollider*> cols;
        // Hidden objects have to be included, because five of the six models and all the body rigs
        // are inactive here.
        model(level)->getComponentsInChildren(cols, true);
        std::vector<std::string> parts;
        for (auto* c : cols) {
            EXPECT_EQ(c->gameObject()->layer(), 8);
            // Touch handling reads the part from the object's name.
            EXPECT_NE(c->gameObject()->name().find(c->part), std::string::npos) << c->gameObject()->name();
            parts.push_back(c->part);
        }
        // A part may occur more than once, as with two hands; the check asks for at least one of
        // each kind.
        for (const char* p : {"head", "body", "hand", "foot"})
            EXPECT_NE(std::find(parts.begin(), parts.end(), p), parts.end()) << kModels[level - 1] << " " << p;
    }
}

TEST_F(CharacterTest, CurrentModelIsTheActiveLevelModel) {
    for (int level = 1; level <= 6; ++level) {
        showLevel(level);
        EXPECT_EQ(Utils::Instance()->GetNowPlayer(), model(level)) << level;
    }
    // Other children of the root never count, active or not.
    showLevel(0);
    for (size_t i = 6; i < root->childCount(); ++i) root->child(i)->setActive(true);
    // The six level models are hidden and whatever else the root holds is active, so a lookup that
    // took the first active child would fail here. Without a current model both calls give null.
    EXPECT_EQ(Utils::Instance()->GetNowPlayer(), nullptr);
    EXPECT_EQ(Utils::Instance()->SwitchPiboStatus(1), nullptr);
}

// Status 1 shows the body rig and status 0 the expression rig, on the current model. The call
// returns that model, so callers can go straight on to its children.
TEST_F(CharacterTest, SwitchPiboStatusShowsExactlyOneRig) {
    showLevel(4);
    GameObject* m = Utils::Instance()->SwitchPiboStatus(1);
    ASSERT_EQ(m, model(4));
    EXPECT_FALSE(m->child(0)->activeSelf());
    EXPECT_TRUE(m->child(1)->activeSelf());
    EXPECT_EQ(Utils::Instance()->SwitchPiboStatus(0), m);
    EXPECT_TRUE(m->child(0)->activeSelf());
    EXPECT_FALSE(m->child(1)->activeSelf());
    // Other models keep their rigs.
    EXPECT_TRUE(model(5)->child(0)->activeSelf());
}

TEST_F(CharacterTest, ExpObjMgrGivesThePerLevelObjects) {
    auto* mgr = root->getComponent<ExpObjMgr>();
    ASSERT_NE(mgr, nullptr);
    for (int level = 1; level <= 6; ++level) {
        GameObject* m = model(level);
        GameObject* face = mgr->getExpObj(level);
        ASSERT_NE(face, nullptr) << level;
        // The face has to lie below the normal figure, so hiding that figure, as the happy emotion
        // does, hides the face with it.
        EXPECT_TRUE(face->isDescendantOf(m->child(0)->child(0))) << "face on the normal figure";
        ASSERT_NE(mgr->getHeadContent(level), nullptr);
        EXPECT_TRUE(mgr->getHeadContent(level)->isDescendantOf(m));
        ASSERT_NE(mgr->getLHandContent(level), nullptr);
        ASSERT_NE(mgr->getRHandContent(level), nullptr);
        // Both hand objects belong to the body rig, whereas the head object may be anywhere in the
        // model.
        EXPECT_TRUE(mgr->getLHandContent(level)->isDescendantOf(m->child(1)));
        EXPECT_TRUE(mgr->getRHandContent(level)->isDescendantOf(m->child(1)));
        EXPECT_NE(mgr->getLHandContent(level), mgr->getRHandContent(level));
    }
    // Levels are 1-based, so 0 and 7 are the first values outside the range on either side; they
    // must give null rather than index past the data.
    for (int bad : {0, -1, 7}) EXPECT_EQ(mgr->getExpObj(bad), nullptr) << bad;
    // The singleton must be the component on this prefab, since later tests fetch it through
    // Instance().
    EXPECT_EQ(ExpObjMgr::Instance(), mgr);
}

// Passes null through, so a missing object turns into a null animator that an assertion can
// report.
engine::Animator* animOf(GameObject* o) { return o ? o->getComponent<engine::Animator>() : nullptr; }

// When a motion is given no idle name, any entry of the list may follow, so tests can check only
// membership and not one fixed name.
bool isIdleName(const std::string& s) {
    const auto& names = PiboEmotionMgr::Instance()->idleMotionNames;
    return std::find(names.begin(), names.end(), s) != names.end();
}

// The states each animated part of a level model must carry, with a clip length.
std::vector<std::string> normalFigureStates() {
    // "Sad1" and "sad1" are different strings and both are required; the same goes for similar
    // pairs in the lists below.
    std::vector<std::string> s = {"idle",
                                  "think",
                                  "TellingSecretCut3",
                                  "hello",
                                  "Body1",
                                  "Hand2",
                                  "Hand3",
                                  "Idle1",
                                  "Idle2",
                                  "Idle3",
                                  "DizzyIdle",
                                  "KipUp",
                                  "MaleSittingPose",
                                  "SittingIdle",
                                  "Sad1",
                                  "Thankful",
                                  "sad1",
                                  "FallingDown",
                                  "SweepFall",
                                  "idle_separate"};
    for (int i = 0; i <= 4; ++i) s.push_back("Angry" + std::to_string(i));
    // Adds Sad0 to Sad4. Sad1 is already in the list above and is merely checked twice.
    for (int i = 0; i <= 4; ++i) s.push_back("Sad" + std::to_string(i));
    for (int i = 0; i <= 2; ++i) s.push_back("Fear" + std::to_string(i));
    return s;
}
std::vector<std::string> happyFigureStates() {
    std::vector<std::string> s = {"hello", "Happy1"};
    for (int i = 0; i <= 4; ++i) s.push_back("happy" + std::to_string(i));
    return s;
}
std::vector<std::string> bodyRigStates() {
    std::vector<std::string> s = {"hello",        "idle",           "happy",
                                  "Thankful",     "Angry1",         "Angry2",
                                  "Jump",         "FlyingKick",     "InsideCrescentKick",
                                  "SoccerTackle", "SweepFall",      "ShakingHands",
                                  "jump",         "power",          "typing",
                                  "Throwing",     "Talking",        "HandsForward",
                                  "WeightShift",  "StandingIdle03", "UnarmedEquipTorch01"};
    // Three parts with five numbers each give 15 names, from Body0 to Foot4.
    for (const char* part : {"Body", "Hand", "Foot"})
        for (int i = 0; i <= 4; ++i) s.push_back(part + std::to_string(i));
    return s;
}

TEST_F(CharacterTest, EveryNamedMotionIsAuthoredWithAClipLength) {
    auto* exp = ExpObjMgr::Instance();
    const auto& idles = PiboEmotionMgr::Instance()->idleMotionNames;
    for (int level = 1; level <= 6; ++level) {
        GameObject* m = model(level);
        // One row per animated object of a model: a label for failure messages, the object that
        // carries the animator, and the states it must have.
        struct Part {
            const char* what;
            GameObject* obj;
            std::vector<std::string> states;
        } parts[] = {
            {"normal figure", m->child(0)->child(0), normalFigureStates()},
            {"happy figure", m->child(0)->child(1), happyFigureStates()},
            {"body rig", m->child(1), bodyRigStates()},
            {"face", exp->getExpObj(level), {"angry", "blink", "fear", "happy", "sad"}},
        };
        // Motions end on an idle motion, on the normal figure and on the body rig.
        parts[0].states.insert(parts[0].states.end(), idles.begin(), idles.end());
        // The indices follow the order of the array above: 0 is the normal figure and 2 the body
        // rig. Inserting or moving a row means changing them.
        parts[2].states.insert(parts[2].states.end(), idles.begin(), idles.end());
        for (auto& p : parts) {
            engine::Animator* a = animOf(p.obj);
            // Fatal, because the loop below dereferences the animator for every state.
            ASSERT_NE(a, nullptr) << kModels[level - 1] << " " << p.what;
            for (auto& s : p.states) {
                EXPECT_TRUE(a->hasState(s, 0)) << kModels[level - 1] << " " << p.what << " " << s;
                // Without a show time a motion lasts as long as its clip, so a length of zero
                // would end it at once.
                EXPECT_GT(a->clipLength(s), 0) << kModels[level - 1] << " " << p.what << " " << s;
            }
        }
    }
}

TEST_F(CharacterTest, HappyHelloRunsOnTheHappyFigureThenIdlesOnTheNormalOne) {
    GameObject* rig = model(1)->child(0);
    GameObject* normal = rig->child(0);
    GameObject* happy = rig->child(1);
    int done = 0;
    // The name has two parts: "happy" selects the expression, here the happy figure, and "hello"
    // the clip. A show time of 0 means the clip's own length.
    PiboEmotionMgr::Instance()->EmotionSwitch(rig, "happy-hello", 0, [&] { ++done; });
    EXPECT_TRUE(happy->activeSelf());
    EXPECT_FALSE(normal->activeSelf());
    EXPECT_EQ(animOf(happy)->currentState(), "hello");

    const float length = animOf(happy)->clipLength("hello");
    // The next step runs for the length minus 0.1 s, so a missing clip with length 0 must stop the
    // test here.
    ASSERT_GT(length, 1);
    eng->runFor(length - 0.1);
    EXPECT_TRUE(happy->activeSelf());
    EXPECT_EQ(done, 0);
    // The extra 1/60 s is one frame, because a motion ends on a tick. For a 3 s clip the two
    // checks would fall at 2.9 s and about 3.017 s.
    eng->runFor(0.1 + 1.0 / 60);
    EXPECT_TRUE(normal->activeSelf());
    EXPECT_FALSE(happy->activeSelf());
    EXPECT_TRUE(isIdleName(animOf(normal)->currentState())) << animOf(normal)->currentState();
    EXPECT_EQ(done, 1);
}

TEST_F(CharacterTest, ShowTimeOverridesTheClipLengthAndTheFaceStartsOver) {
    GameObject* rig = model(1)->child(0);
    GameObject* normal = rig->child(0);
    GameObject* face = ExpObjMgr::Instance()->getExpObj(1);
    animOf(face)->play("sad", 0);
    eng->runFor(0.5);
    // The face is already part way through "sad". Only then does a time of 0 after the same
    // emotion prove that the state was started over and not just left running.
    ASSERT_GT(animOf(face)->normalizedTime(), 0);

    // The clip has to be shorter than the show time; otherwise still being in "think" after 4.9 s
    // could be due to the clip alone.
    ASSERT_LT(animOf(normal)->clipLength("think"), 5);
    PiboEmotionMgr::Instance()->EmotionSwitch(rig, face, "sad-think", 5);
    EXPECT_EQ(animOf(face)->currentState(), "sad");
    EXPECT_EQ(animOf(face)->normalizedTime(), 0);
    EXPECT_EQ(animOf(normal)->currentState(), "think");
    eng->runFor(4.9);
    EXPECT_EQ(animOf(normal)->currentState(), "think");
    eng->runFor(0.1 + 1.0 / 60);
    EXPECT_TRUE(isIdleName(animOf(normal)->currentState()));
}

TEST_F(CharacterTest, EmotionOnAModelShowingItsBodyRigSwitchesToTheExpressionRig) {
    showLevel(5);
    // Puts the model on its body rig first, so the expression rig is hidden when the emotion is
    // requested and the motion has to bring it back.
    GameObject* m = Utils::Instance()->SwitchPiboStatus(1);
    PiboEmotionMgr::Instance()->EmotionSwitch(m->child(0), "angry-Angry2", 0, {}, "WarriorIdle");
    EXPECT_TRUE(m->child(0)->activeInHierarchy());
    EXPECT_FALSE(m->child(1)->activeSelf());
    EXPECT_EQ(animOf(m->child(0)->child(0))->currentState(), "Angry2");
    eng->runFor(animOf(m->child(0)->child(0))->clipLength("Angry2") + 1.0 / 60);
    EXPECT_EQ(animOf(m->child(0)->child(0))->currentState(), "WarriorIdle");
}

TEST_F(CharacterTest, BodySwitchRunsTheClipScaledBySpeedOrAFixedTime) {
    showLevel(3);
    GameObject* body = Utils::Instance()->SwitchPiboStatus(1)->child(1);
    engine::Animator* a = animOf(body);
    // The times below are built on this length: 3 s at speed 2 take 1.5 s. If the clip is authored
    // anew, they have to change with it.
    ASSERT_FLOAT_EQ(a->clipLength("ShakingHands"), 3);

    int done = 0;
    PiboEmotionMgr::Instance()->BodySwitch(
        body, "ShakingHands", [&] { ++done; }, 2);
    EXPECT_EQ(a->currentState(), "ShakingHands");
    EXPECT_FLOAT_EQ(a->speed(), 2);
    // Looks at 1.45 s, just short of the end at 1.5 s; the next run adds the remaining 0.05 s and
    // one frame.
    eng->runFor(1.5 - 0.05);
    EXPECT_EQ(a->currentState(), "ShakingHands");
    EXPECT_EQ(done, 0);
    eng->runFor(0.05 + 1.0 / 60);
    EXPECT_TRUE(isIdleName(a->currentState())) << a->currentState();
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(a->speed(), 2);  // the speed stays as set

    // Fixed time: the state starts over and holds for the given seconds.
    a->play("SweepFall", 0, 0.5f);
    // The play call before this puts SweepFall at its half, so a normalized time of 0 afterwards
    // shows a restart. The 5 replaces the clip length as the duration in seconds.
    PiboEmotionMgr::Instance()->BodySwitch(body, 5, "SweepFall", 1, "StandingIdle03");
    EXPECT_EQ(a->currentState(), "SweepFall");
    EXPECT_EQ(a->normalizedTime(), 0);
    eng->runFor(4.95);
    EXPECT_EQ(a->currentState(), "SweepFall");
    eng->runFor(0.05 + 1.0 / 60);
    EXPECT_EQ(a->currentState(), "StandingIdle03");
}

TEST_F(CharacterTest, AnUnknownClipReturnsToIdleOnTheNextFrame) {
    GameObject* rig = model(1)->child(0);
    GameObject* body = model(1)->child(1);
    int done = 0;
    PiboEmotionMgr::Instance()->EmotionSwitch(
        rig, "blink-NoSuchClip", 0, [&] { ++done; }, "Idlefoot");
    PiboEmotionMgr::Instance()->EmotionSwitch(
        rig, "blink", 0, [&] { ++done; }, "Idlefoot");  // no clip part
    // Comes after the two emotion calls because an emotion hides the body rig. Activating it
    // directly leaves the expression rig shown, so both rigs can finish in the same frame.
    body->setActive(true);
    PiboEmotionMgr::Instance()->BodySwitch(
        body, "NoSuchClip", [&] { ++done; }, 1, "HappyIdle");
    eng->tick(1.0 / 60);
    // One callback each for the unknown emotion clip, the name without a clip part and the unknown
    // body clip: a motion that cannot play still reports its end, so code waiting for it goes on.
    EXPECT_EQ(done, 3);
    EXPECT_EQ(animOf(rig->child(0))->currentState(), "Idlefoot");
    EXPECT_EQ(animOf(body)->currentState(), "HappyIdle");
}

TEST_F(CharacterTest, OverlappingMotionsEachEndOnTheirIdleAndTheLastOneWins) {
    GameObject* rig = model(1)->child(0);
    engine::Animator* normal = animOf(rig->child(0));
    const float hello = normal->clipLength("hello");
    // The second motion must end before the first for the order checked below.
    ASSERT_LT(hello, 5);
    PiboEmotionMgr::Instance()->EmotionSwitch(rig, "blink-think", 5, {}, "HappyIdle");
    PiboEmotionMgr::Instance()->EmotionSwitch(rig, "blink-hello", 0, {}, "Idle1");
    EXPECT_EQ(normal->currentState(), "hello");
    eng->runFor(hello + 1.0 / 60);
    // Starting "hello" did not cancel the timer of "think". It ends first and goes to Idle1; the
    // older motion still ends at 5 s and then replaces that with HappyIdle.
    EXPECT_EQ(normal->currentState(), "Idle1");
    // Together with the run above this makes 5 s plus one frame since both motions began.
    eng->runFor(5 - hello);
    EXPECT_EQ(normal->currentState(), "HappyIdle");
}

TEST_F(CharacterTest, AMotionWhoseModelIsDestroyedEndsQuietly) {
    GameObject* rig = model(1)->child(0);
    int done = 0;
    PiboEmotionMgr::Instance()->EmotionSwitch(rig, "happy-hello", 0, [&] { ++done; });
    PiboEmotionMgr::Instance()->BodySwitch(model(1)->child(1), 2, "Jump", 1);
    // Both motions are still pending, one on each rig, when the objects they would return to idle
    // disappear.
    model(1)->destroy();
    eng->runFor(10);
    // The callback is dropped with the model, so code that relies on it must not expect it after a
    // destroy. The count below shows that the tasks do not linger either.
    EXPECT_EQ(done, 0);
    EXPECT_EQ(PlayerInfo::Instance()->runningTaskCount(), 0u);
}

TEST_F(CharacterTest, ThinkAnimationShowsTheExpressionRigForFiveSeconds) {
    showLevel(2);
    GameObject* m = Utils::Instance()->SwitchPiboStatus(1);
    PiboEmotionMgr::Instance()->PlayThinkAnim();
    EXPECT_TRUE(m->child(0)->activeSelf());
    EXPECT_FALSE(m->child(1)->activeSelf());
    engine::Animator* normal = animOf(m->child(0)->child(0));
    EXPECT_EQ(normal->currentState(), "think");
    eng->runFor(5 + 1.0 / 60);
    EXPECT_TRUE(isIdleName(normal->currentState()));

    // The motion has already ended here. Stopping it again is allowed and sets exactly "idle", not
    // one drawn from the idle list.
    PiboEmotionMgr::Instance()->StopThinkAnim();
    EXPECT_EQ(normal->currentState(), "idle");
    // Without a model there is nothing to run.
    showLevel(0);
    // With no current model the returned task is one that is not running, so callers can query it
    // without a special case.
    EXPECT_FALSE(PiboEmotionMgr::Instance()->PlayThinkAnim().isRunning());
}

TEST_F(CharacterTest, IdleNamesAreTheAssignedOneOrAnyOfTheNine) {
    auto* mgr = PiboEmotionMgr::Instance();
    EXPECT_EQ(mgr->getIdleMotionName("Idlefoot"), "Idlefoot");
    std::set<std::string> seen;
    // With nine equally likely names, the chance that 400 draws miss any of them is below 1 in
    // 10^19, so the count check does not fail by bad luck.
    for (int i = 0; i < 400; ++i) {
        std::string n = mgr->getIdleMotionName();
        ASSERT_TRUE(isIdleName(n)) << n;
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 9u);
}

TEST_F(CharacterTest, ResetMatPutsBackTheEmissionDefaults) {
    auto* mgr = PiboMatMgr::Instance();
    ASSERT_NE(mgr, nullptr);
    const PiboMats& m = *mgr->piboMats;
    struct Row {
        std::shared_ptr<engine::Material> mat;
        engine::Color color;
        std::string texture;  // "" : the map is left as it is
    } rows[] = {
        {m.lv9BodyMat, {2.996079f, 2.996079f, 2.996079f, 1}, "lv9BodyEmTex"},
        {m.coverTranspMat, {0.03631186f, 0.05092658f, 0.4528302f, 1}, ""},
        {m.lv9HeadMat, {0, 1.670127f, 1.822824f, 1}, "lv9HeadEmTex"},
        {m.lv9EyeMat, {0.3777845f, 1.568627f, 1.445436f, 1}, ""},
        {m.lv3BodyMat, {1, 1, 1, 1}, "lv3BodyEmTex"},
        {m.lv4BodyMat, {1, 1, 1, 1}, "lv4BodyEmTex"},
        {m.lv7BodyMat, {1, 1, 1, 1}, "lv7BodyEmTex"},
    };
    // Overwrites each material with values that differ from its defaults, so the checks after
    // resetMat cannot pass on what was there before. "glow2" also serves as a marker: rows without
    // a texture must still have it afterwards.
    for (auto& r : rows) {
        ASSERT_TRUE(r.mat);
        r.mat->setColor("_EmissionColor", {9, 9, 9, 9});
        r.mat->setTexture("_EmissionMap", "glow2");
    }
    mgr->resetMat();
    for (auto& r : rows) {
        EXPECT_EQ(r.mat->getColor("_EmissionColor"), r.color) << r.mat->name();
        EXPECT_EQ(r.mat->getTexture("_EmissionMap"), r.texture.empty() ? "glow2" : r.texture) << r.mat->name();
    }
    // The models draw with the same shared materials.
    auto* rend = model(5)->child(1)->getComponent<engine::Renderer>();
    ASSERT_NE(rend, nullptr);
    // Compares the pointer, not the contents: the body rig of level 5 (P9) must use this very
    // material, or a reset would not show on the model.
    EXPECT_EQ(rend->sharedMaterial(), m.lv9BodyMat);
}

TEST_F(CharacterTest, PointerRayFindsTheNearestVisibleBodyPart) {
    engine::Canvas::setScreenSize({1080, 1920});
    auto camObj = GameObject::create("Main Camera");
    camObj->setTag("MainCamera");
    camObj->transform.localPosition = {0, 0.4f, 3};
    camObj->transform.localEulerAngles = {0, 180, 0};  // looking down -z at the model
    auto* cam = camObj->addComponent<engine::Camera>();
    eng->tick(1.0 / 60);
    auto* utils = Utils::Instance();

    // The middle of the 1080 x 1920 screen, so the ray runs straight along the camera's view, at
    // height 0.4 towards the model.
    GameObject* hit = utils->GetSceneObject3D({540, 960});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name(), "head");
    EXPECT_TRUE(hit->isDescendantOf(model(1)));
    EXPECT_TRUE(log.contains("head"));
    EXPECT_EQ(utils->GetSceneObject3D({5, 5}), nullptr);
    // The pointer the input layer reports goes the same way; no pointer, no object.
    EXPECT_EQ(utils->GetSceneObject3D(), nullptr);
    // Down and up are queued for the same tick, so no finger is on the screen when the next line
    // asks; the last position must still count.
    eng->input().queue({engine::PointerEvent::Phase::Down, 0, {540, 960}, eng->time()});
    eng->input().queue({engine::PointerEvent::Phase::Up, 0, {540, 960}, eng->time()});
    eng->tick(1.0 / 60);
    EXPECT_EQ(utils->GetSceneObject3D(), hit) << "a lifted finger keeps its place";
    // A camera that does not see layer 8 finds nothing; hidden models are never hit.
    cam->setCullingMask(~(1 << 8));
    EXPECT_EQ(utils->GetSceneObject3D({540, 960}), nullptr);
    // -1 sets all mask bits, layer 8 included, so the miss that follows can come only from the
    // hidden models.
    cam->setCullingMask(-1);
    showLevel(0);
    EXPECT_EQ(utils->GetSceneObject3D({540, 960}), nullptr);
}

// A tap drawn on the screen through the main scene's camera comes back, through the camera's ray
// and the hit areas, as the part that was aimed at, for every level model and both rigs.
TEST(TapThroughTheScreenTest, EachBodyPartIsHitWhereTheCameraShowsIt) {
    engine::Engine::Options o;
    o.configDir = std::string(PIBO_SOURCE_DIR) + "/config";
    engine::Engine eng(o);
    // Loads the authored scene, where the fixture above creates an empty one, because this test
    // depends on the real camera's place and view.
    ASSERT_TRUE(eng.scenes().loadScene("officalScene"));
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    GameObject* root = eng.scenes().find("player1-5");
    ASSERT_NE(root, nullptr);
    int tapped = 0;
    for (size_t level = 0; level < root->childCount(); ++level) {
        // Here level is a zero-based child index, unlike in the fixture's helpers.
        for (size_t i = 0; i < root->childCount(); ++i) root->child(i)->setActive(i == level);
        for (int rig : {0, 1}) {
            Utils::Instance()->SwitchPiboStatus(rig);
            std::vector<BodyPartCollider*> cols;
            // Leaves out hidden objects, so the list holds the colliders of the rig just shown;
            // those of the other rig could not be hit.
            root->child(level)->getComponentsInChildren(cols, false);
            for (auto* c : cols) {
                GameObject* part = c->gameObject();
                const Vec3 s = part->lossyScale();
                // Takes the box centre into world space: scale per axis, then rotate, then move.
                // With centre (0, 0.1, 0), scale 2, no rotation and a position at y = 1, it lies
                // at y = 1.2.
                const Vec3 centre =
                    part->worldPosition() +
                    part->worldRotation() * Vec3{c->center.x * s.x, c->center.y * s.y, c->center.z * s.z};
                const Vec3 p = cam->worldToScreen(centre);
                // A positive z means the point is in front of the camera; behind it the screen
                // position would say nothing.
                ASSERT_GT(p.z, 0) << part->path();
                GameObject* hit = Utils::Instance()->GetSceneObject3D({p.x, p.y});
                ASSERT_NE(hit, nullptr) << part->path();
                // Compares the part and not the object, since another collider of the same part
                // may lie nearer on the ray.
                EXPECT_EQ(hit->getComponent<BodyPartCollider>()->part, c->part)
                    << part->path() << " hit " << hit->path();
                ++tapped;
            }
        }
    }
    // Six models with four parts each make 24. Without this minimum the test would pass even if no
    // colliders were found.
    EXPECT_GE(tapped, 6 * 4);
}

TEST(BodyPartColliderTest, RayHitsTheBoxWhereItEnters) {
    engine::Engine eng;
    eng.scenes().createScene("s");
    auto parent = GameObject::create("model");
    parent->transform.localPosition = {0, 1, 0};
    auto box = GameObject::create("head", parent.get());
    box->transform.localPosition = {0, 0.5f, 0};
    box->transform.localScale = {2, 2, 2};
    auto* c = box->addComponent<BodyPartCollider>();
    c->size = {0.2f, 0.2f, 0.2f};  // 0.4 wide after scaling, centred at (0, 1.5, 0)
    // The box reaches 0.2 to each side of its centre, so its front face is at z = 0.2 and a ray
    // from z = 5 enters after 4.8. At x = 0.19 it still hits, at 0.21 it misses. An origin inside
    // the box counts as a hit at distance 0.
    struct Case {
        Vec3 origin, dir;
        bool hit;
        float distance;
    } cases[] = {
        {{0, 1.5f, 5}, {0, 0, -1}, true, 4.8f},       // straight on
        {{0.19f, 1.69f, 5}, {0, 0, -1}, true, 4.8f},  // near a corner
        {{0.21f, 1.5f, 5}, {0, 0, -1}, false, 0},     // just beside it
        {{0, 1.5f, 5}, {0, 0, 1}, false, 0},          // the box is behind the origin
        {{0, 1.5f, 0}, {1, 0, 0}, true, 0},           // from inside
    };
    for (const auto& k : cases) {
        float d = -1;
        EXPECT_EQ(c->raycast(k.origin, k.dir, d), k.hit) << k.origin.x << "," << k.origin.y;
        if (k.hit) {
            EXPECT_NEAR(d, k.distance, 1e-4);
        }
    }
    box->transform.localEulerAngles = {0, 45, 0};  // turned: the corner now sticks out
    float d = -1;
    // After the 45 degree turn the box reaches 0.2 * sqrt(2), about 0.283, along x. So x = 0.25
    // hits, though unturned even 0.21 missed.
    EXPECT_TRUE(c->raycast({0.25f, 1.5f, 5}, {0, 0, -1}, d));
}

// The detail panel's turntable with the show view of the scene.
class TurntableTest : public CharacterTest {
protected:
    CharacterShowCtrl* show = nullptr;
    CharacterImageCtrl* img = nullptr;

    void SetUp() override {
        CharacterTest::SetUp();
        engine::Canvas::setScreenSize({1080, 1920});
        ASSERT_TRUE(eng->resources().instantiate("Prefabs/Con_Pibo", nullptr));
        auto canvas = GameObject::create("MainCanvas");
        canvas->addComponent<engine::Canvas>();
        auto panel = GameObject::create("characterPanel", canvas.get());
        // An offset from the canvas centre makes the drag tests depend on positions being taken
        // relative to the panel; at() adds the same offset.
        panel->transform.localPosition = {100, -200, 0};
        auto surface = GameObject::create("drag", panel.get());
        img = surface->addComponent<CharacterImageCtrl>();
        show = panel->addComponent<CharacterShowCtrl>();
        show->characterImg = std::static_pointer_cast<CharacterImageCtrl>(img->shared_from_this());
        show->init();
        // Tests start with the panel closed, as it is after init and a hide.
        show->hide();
    }
    // Looked up by path on each call; the lookup must also work while the view is hidden, as tests
    // read its state after hide().
    GameObject* view() { return eng->scenes().find("Con_Pibo/CharacterShow"); }
    // A screen point at canvas x relative to the panel (the drag surface's parent).
    engine::Vec2 at(float x) { return {540 + 100 + x, 960 - 200}; }
};

TEST_F(TurntableTest, ShowPutsTheCameraAndTheModelOfTheLevel) {
    // The camera's x for levels 1 to 5, in steps of 3: 12 - 3 * (level - 1), so level 2 gives 9.
    const float xs[] = {12, 9, 6, 3, 0};
    for (int level = 1; level <= 5; ++level) {
        show->show(level);
        EXPECT_TRUE(show->gameObject()->activeSelf());
        EXPECT_TRUE(view()->activeSelf());
        GameObject* cam = view()->find("PlayerCam");
        EXPECT_EQ(cam->transform.localPosition, (Vec3{xs[level - 1], 0.5f, 1.3f}));
        EXPECT_EQ(img->character.lock().get(), view()->find("Level" + std::to_string(level) + "Model"));
        show->hide();
        EXPECT_FALSE(show->gameObject()->activeSelf());
        EXPECT_FALSE(view()->activeSelf());
    }
    // A level without a turntable model shows the view with nothing to turn.
    show->show(6);
    // The image holds the model weakly, and showing a level without one must also drop the model
    // of the level shown before. The drag that follows has no target and only has to pass without
    // a crash.
    EXPECT_TRUE(img->character.expired());
    img->OnPointerDownAt(at(0));
    img->onDragAt(at(30));
    show->hide();
}

TEST_F(TurntableTest, DragTurnsTheModelAndReopeningResetsIt) {
    show->show(3);
    GameObject* m = view()->find("Level3Model");
    img->OnPointerDownAt(at(-50));
    img->onDragAt(at(-20));  // 30 units to the right
    // One canvas unit turns the model by one degree, against the drag direction: from -50 to -20
    // is +30 units, so y becomes -30.
    EXPECT_FLOAT_EQ(m->transform.localEulerAngles.y, -30);
    // A second drag starts from where the first left the model.
    img->OnPointerDownAt(at(0));
    img->onDragAt(at(-10));
    // From 0 to -10 is 10 units to the left, which adds 10 degrees to the -30 already there.
    EXPECT_FLOAT_EQ(m->transform.localEulerAngles.y, -20);
    show->hide();
    show->show(3);
    EXPECT_EQ(m->transform.localEulerAngles, (Vec3{0, 0, 0}));
}

}  // namespace
