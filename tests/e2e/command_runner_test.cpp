// The player's commands on authored controls: each one reaches a control the way a touch would,
// and refuses what a touch could not do.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/character/SimpleTouchController.h"
#include "app/character/SimpleTouchController_2.h"
#include "engine/core/Component.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/input/InputSystem.h"
#include "engine/input/LongPressGestureRecognizer.h"
#include "engine/input/TapGestureRecognizer.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/RectTransform.h"
#include "host/DesktopHost.h"
#include "player/Command.h"
#include "player/CommandRunner.h"
#include "support/Scratch.h"

using pibo::player::Command;
using pibo::player::CommandRunner;

namespace {

// The scene loader creates the probe, so its handlers report through this global. It keeps order
// and repeats, and has to be cleared before each case.
std::vector<std::string> g_calls;

// Stands at the receiving end of the authored controls: each handler leaves its own line in
// g_calls, with the argument where it has one. The scene fills input but not nothing, which gives
// the type command one field that leads to a control and one that is bound but empty.
struct RunnerProbe : engine::Component {
    std::weak_ptr<engine::GameObject> input, nothing;
    void serialize(engine::FieldBinder& b) override { b("input", input)("nothing", nothing); }
    void OnClick() { g_calls.push_back("click"); }
    void OnArg(std::string a) { g_calls.push_back("arg " + a); }
    void OnDown() { g_calls.push_back("down"); }
    void OnUp() { g_calls.push_back("up"); }
    void OnToggle(bool on) { g_calls.push_back(on ? "toggle on" : "toggle off"); }
    void OnText(std::string t) { g_calls.push_back("text " + t); }
    void OnCovered() { g_calls.push_back("covered"); }
};
// The scene names the component and its handlers as text, such as "RunnerProbe.OnClick", and these
// registrations make the names resolvable. A new handler needs its line here as well as its
// method.
ENGINE_COMPONENT(RunnerProbe)
ENGINE_HANDLER(RunnerProbe, OnClick)
ENGINE_HANDLER(RunnerProbe, OnArg)
ENGINE_HANDLER(RunnerProbe, OnDown)
ENGINE_HANDLER(RunnerProbe, OnUp)
ENGINE_HANDLER(RunnerProbe, OnToggle)
ENGINE_HANDLER(RunnerProbe, OnText)
ENGINE_HANDLER(RunnerProbe, OnCovered)

// Controls spread over a 1080 x 1920 screen (canvas origin at its centre), one covered by a
// later-drawn image, and a character model in front of the main camera.
const char* kScene = R"({"objects": [
  {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"name": "Probe", "components": [{"type": "RunnerProbe", "input": "Canvas/Input"}]},
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"type": "Camera"}]},
  {"name": "player1-5", "children": [{"name": "P1", "children": [
    {"name": "P1foot", "active": false, "layer": 8, "components": [{"type": "BodyPartCollider", "part": "foot"}]}]}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Off", "components": [{"type": "RectTransform", "sizeDelta": [200, 100], "anchoredPosition": [-300, -300]},
        {"type": "Image"}, {"type": "Button", "interactable": false, "onClick": ["RunnerProbe.OnClick"]}]},
    {"name": "Write", "components": [{"type": "RectTransform", "sizeDelta": [200, 100], "anchoredPosition": [-300, -600]},
        {"type": "Image"}, {"type": "Button", "onClick": ["RunnerProbe.OnClick"]}]},
    {"name": "A1", "components": [{"type": "RectTransform", "sizeDelta": [100, 100], "anchoredPosition": [0, -600]},
        {"type": "Image"}, {"type": "Button", "onClick": [{"handler": "RunnerProbe.OnArg", "arg": "1"}]}]},
    {"name": "A2", "components": [{"type": "RectTransform", "sizeDelta": [100, 100], "anchoredPosition": [300, -600]},
        {"type": "Image"}, {"type": "Button", "onClick": [{"handler": "RunnerProbe.OnArg", "arg": "2"}]}]},
    {"name": "Hold", "components": [{"type": "RectTransform", "sizeDelta": [100, 100], "anchoredPosition": [0, -300]},
        {"type": "Image"}, {"type": "EventTrigger", "pointerDown": ["RunnerProbe.OnDown"], "pointerUp": ["RunnerProbe.OnUp"]}]},
    {"name": "Music", "components": [{"type": "RectTransform", "sizeDelta": [100, 100], "anchoredPosition": [300, -300]},
        {"type": "Image"}, {"type": "Toggle", "isOn": true, "onValueChanged": ["RunnerProbe.OnToggle"]}]},
    {"name": "Input", "components": [{"type": "RectTransform", "sizeDelta": [400, 100], "anchoredPosition": [0, 600]},
        {"type": "Image"}, {"type": "InputField", "onValueChanged": ["RunnerProbe.OnText"]}]},
    {"name": "Under", "components": [{"type": "RectTransform", "sizeDelta": [100, 100], "anchoredPosition": [-300, 300]},
        {"type": "Image"}, {"type": "Button", "onClick": ["RunnerProbe.OnCovered"]}]},
    {"name": "Cover", "components": [{"type": "RectTransform", "sizeDelta": [300, 300], "anchoredPosition": [-300, 300]},
        {"type": "Image"}]}
  ]}
]})";

class CommandRunnerTest : public ::testing::Test {
protected:
    // The scene file and the options come first because the engine is built on that directory. The
    // host has to be installed before the runner gets both, and engine and host share one data
    // directory.
    CommandRunnerTest() {
        dir.write("scenes/T.json", kScene);
        engine::Engine::Options o;
        o.configDir = dir.path();
        o.dataDir = dir.file("data");
        eng = std::make_unique<engine::Engine>(o);
        pibo::host::DesktopHost::Settings s;
        s.dataDir = dir.file("data");
        // The host reads the engine's clock through this, so its time moves only when a test runs
        // the engine.
        host = std::make_shared<pibo::host::DesktopHost>(eng->host(), s, [this] { return eng->time(); });
        eng->host().install(host);
        runner = std::make_unique<CommandRunner>(*eng, *host);
    }

    // Runs the lines in order; the error of the first that fails, "" when all succeed.
    std::string run(const std::vector<std::string>& lines) {
        // Stops at the first failure and leaves the effects of the earlier lines in place.
        for (const auto& line : lines) {
            Command cmd;
            std::string error;
            // An empty message from a failure becomes "?", since an empty result means success to
            // the callers.
            if (!Command::parse(line, cmd, error)) return error.empty() ? "?" : error;
            if (const pibo::player::Outcome o = runner->run(cmd); !o.ok) return o.error.empty() ? "?" : o.error;
        }
        return {};
    }

    // Members are destroyed in reverse order: the runner goes before the host and engine it was
    // given, and the directory goes last, after everything that uses its files. Keep this order
    // when adding members.
    Scratch dir;
    std::unique_ptr<engine::Engine> eng;
    std::shared_ptr<pibo::host::DesktopHost> host;
    std::unique_ptr<CommandRunner> runner;
};

TEST_F(CommandRunnerTest, ControlsAreOperatedOnlyWhereATouchCouldReachThem) {
    // A row runs all its lines in a fresh scene. The error is matched as a fragment, the calls
    // exactly.
    struct Case {
        std::vector<std::string> lines;
        std::string error;  // fragment of the expected error; "" when every line succeeds
        std::vector<std::string> calls;
    };
    // Some rows lean on the scene. OnArg is bound to A1 with "1" and to A2 with "2": without an
    // argument the first is pressed, with 2 the second, and 3 finds none. Music starts on, so off,
    // off, on changes it twice and gives two calls, not three. OnUp alone is refused, as no press
    // came before it. Under spans 250 to 350 in height and Cover 150 to 450, so the touch meets
    // Cover.
    const std::vector<Case> cases = {
        {{"click Canvas/Write"}, "", {"click"}},
        {{"tap Canvas/Write"}, "", {"click"}},
        {{"click Canvas/Off"}, "does not take input", {}},
        {{"click Canvas/Under"}, "covered by Canvas/Cover", {}},
        {{"click Canvas/Nope"}, "no object Canvas/Nope", {}},
        {{"click Canvas"}, "not a button or toggle", {}},
        {{"press RunnerProbe.OnClick"}, "", {"click"}},
        {{"press RunnerProbe.OnArg 2"}, "", {"arg 2"}},
        {{"press RunnerProbe.OnArg"}, "", {"arg 1"}},
        {{"press RunnerProbe.OnArg 3"}, "no active control is bound", {}},
        {{"press RunnerProbe.OnDown", "press RunnerProbe.OnUp"}, "", {"down", "up"}},
        {{"press RunnerProbe.OnUp"}, "do not take input", {}},
        {{"press RunnerProbe.OnCovered"}, "covered by Canvas/Cover", {}},
        {{"press RunnerProbe.NoSuchHandler"}, "no handler", {}},
        {{"toggle Canvas/Music off", "toggle Canvas/Music off", "toggle Canvas/Music on"},
         "",
         {"toggle off", "toggle on"}},
        {{"toggle Canvas/Write on"}, "not a toggle", {}},
        {{"type field:RunnerProbe.input 讲个 故事"}, "", {"text 讲个 故事"}},
        {{"type field:RunnerProbe.nothing x"}, "points to nothing", {}},
        {{"type field:RunnerProbe.missing x"}, "no serialized field", {}},
        {{"type field:NoSuchClass.input x"}, "no component NoSuchClass", {}},
        {{"tap part:foot"}, "no active foot collider", {}},
        {{"tap part:elbow"}, "no body part", {}},
        {{"tap star:first"}, "no question star floats", {}},
        {{"activity magic cube"}, "no magic shows in this scene", {}},
        {{"swipe up"}, "no gestures are listening", {}},
        {{"host NoSuchObject.Method x"}, "no active object NoSuchObject", {}},
        {{"set IsExpTime 3", "set IsExpTime abc"}, "holds a number", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back());
        // Loading again for each row puts the toggles, the text and any held press back to their
        // authored state.
        ASSERT_TRUE(eng->scenes().loadScene("T"));
        g_calls.clear();
        const std::string error = run(c.lines);
        eng->runFor(0.2);  // touches happen on the clock
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
        } else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Checked for refused rows too: a command that reports an error must not have reached a
        // handler.
        EXPECT_EQ(g_calls, c.calls);
    }
}

TEST_F(CommandRunnerTest, TheStickCommandHoldsEachStickWhereItReadsTheGivenVector) {
    // Written after the engine was built, which works because scene files are read when they are
    // loaded.
    dir.write("scenes/S.json", R"({"objects": [
      {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Walk", "components": [{"type": "RectTransform", "sizeDelta": [300, 300], "anchoredPosition": [-300, -600]},
            {"type": "Image"}, {"type": "SimpleTouchController"}]},
        {"name": "Turn", "components": [{"type": "RectTransform", "sizeDelta": [300, 300], "anchoredPosition": [300, -600]},
            {"type": "Image"}, {"type": "SimpleTouchController_2"}]}]}]})");
    // The walking flag picks the class to read, since the two sticks are different types without a
    // shared variable here.
    struct Case {
        const char* line;
        bool walking;
        engine::Vec2 read;
    } cases[] = {{"stick left 0 1 1", true, {0, 1}},
                 {"stick left -1 0 1", true, {-1, 0}},
                 {"stick left 0.5 -0.5 1", true, {0.5f, -0.5f}},
                 {"stick right 1 0 1", false, {1, 0}},
                 {"stick right -1 0.5 1", false, {-1, 0.5f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(eng->scenes().loadScene("S"));
        Command cmd;
        std::string error;
        double until = 0;
        ASSERT_TRUE(Command::parse(c.line, cmd, error)) << error;
        // Calls stick() directly instead of going through run(), because the test needs the
        // release time that comes back in until.
        const pibo::player::Outcome held = runner->stick(cmd, until);
        ASSERT_TRUE(held.ok) << held.error;
        // The stick has to be read while the finger is down, so the clock is run up to a point
        // relative to the release, whatever time has already passed in earlier rows.
        eng->runFor(until - eng->time() - 0.5);  // half a second before the release
        auto& scenes = eng->scenes();
        const engine::Vec2 v = c.walking
                                   ? scenes.findObjectOfType<pibo::SimpleTouchController>(false)->GetTouchPosition()
                                   : scenes.findObjectOfType<pibo::SimpleTouchController_2>(false)->GetTouchPosition();
        // The vector makes a round trip through a screen position and the stick's own reading,
        // hence a tolerance instead of equality.
        EXPECT_NEAR(v.x, c.read.x, 0.02);
        EXPECT_NEAR(v.y, c.read.y, 0.02);
        // Starting half a second before the release, one second ends half a second after it.
        eng->runFor(1);  // released before the next row
    }
}

TEST_F(CommandRunnerTest, SettingsKeepTheirKindAndHostMessagesAreQueued) {
    ASSERT_TRUE(eng->scenes().loadScene("T"));
    // BgImgType is set twice and the later value, 7, must win. The quotes make 42 a text; without
    // them digits are a number, as 2 and 7 are.
    EXPECT_EQ(run({"set BgImgType 2", "set Ratio 0.5", "set CustomSchoolABName \"42\"", "set BgImgType 7"}), "");
    auto& s = eng->settings();
    EXPECT_EQ(s.getInt("BgImgType"), 7);
    EXPECT_FLOAT_EQ(s.getFloat("Ratio"), 0.5f);
    EXPECT_EQ(s.getString("CustomSchoolABName"), "42");
    // The same kind of bare digits as BgImgType's 7, but this key already holds text, so the old
    // kind decides and 43 is stored as a string.
    EXPECT_EQ(run({"set CustomSchoolABName 43"}), "") << "a text key stays text";
    EXPECT_EQ(s.getString("CustomSchoolABName"), "43");

    // Only the object has to exist: the probe has no method called Anything, yet the command
    // succeeds. The payload is all that follows the space, with its ampersand, quotes and colon
    // untouched.
    EXPECT_EQ(run({"host Probe.Anything wp.data&{\"errorCode\":0}"}), "");
    std::vector<engine::HostMessage> got;
    // Drained by hand instead of by a tick, so that the queued message can be inspected before
    // anything receives it.
    eng->host().drain([&](const engine::HostMessage& m) { got.push_back(m); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].receiver, "Probe");
    EXPECT_EQ(got[0].method, "Anything");
    EXPECT_EQ(got[0].payload, "wp.data&{\"errorCode\":0}");
}

TEST_F(CommandRunnerTest, ShakeSwingsTheAccelerometerForAMomentThenRests) {
    ASSERT_TRUE(eng->scenes().loadScene("T"));
    // A resting value other than zero on each axis, so that going back to it can be told from a
    // plain reset to zero.
    eng->device().setAcceleration(0.1f, 0.2f, -1);
    EXPECT_EQ(run({"shake"}), "");
    float lowest = 0, highest = 0;
    // Sampled on every frame, because a look at the end alone would miss the swings.
    for (int i = 0; i < 30; ++i) {  // half a second
        eng->tick(1.0 / 60);
        lowest = std::min(lowest, eng->device().acceleration().x);
        highest = std::max(highest, eng->device().acceleration().x);
    }
    EXPECT_GT(highest - lowest, 2.0f) << "large swings both ways";
    // By now 0.8 s have passed since the command, and the reading must be the one set at the
    // start.
    eng->runFor(0.3);
    EXPECT_FLOAT_EQ(eng->device().acceleration().x, 0.1f);
    EXPECT_FLOAT_EQ(eng->device().acceleration().y, 0.2f);
}

TEST_F(CommandRunnerTest, TouchesGoThroughTheGesturesOneAfterTheOtherAsOneFingerWould) {
    ASSERT_TRUE(eng->scenes().loadScene("T"));
    // The scene authors the foot as inactive, and a touch on it would be refused with "no active
    // foot collider".
    eng->scenes().find("player1-5/P1/P1foot")->setActive(true);
    auto triple = std::make_shared<engine::TapGestureRecognizer>();
    triple->numberOfTapsRequired = 3;
    auto hold = std::make_shared<engine::LongPressGestureRecognizer>();
    int triples = 0, holds = 0;
    // Counts every state update of the triple tap, so the later check for exactly 1 also rules out
    // stray updates from single taps.
    triple->stateUpdated = [&](engine::GestureRecognizer&) { ++triples; };
    // A long press goes through several states; adding the comparison counts only its beginning.
    hold->stateUpdated = [&](engine::GestureRecognizer& g) { holds += g.state() == engine::GestureState::Began; };
    eng->input().add(triple);
    eng->input().add(hold);

    // Three taps given at one instant of the clock are three quick taps of one finger.
    EXPECT_EQ(run({"tap part:foot", "tap part:foot", "tap part:foot"}), "");
    EXPECT_EQ(triples, 0) << "touches happen on the clock, not at the command";
    // The three taps were queued at one instant and are played one after the other during this
    // second. None may last long enough to count as a hold.
    eng->runFor(1);
    EXPECT_EQ(triples, 1);
    EXPECT_EQ(holds, 0);
    EXPECT_EQ(run({"long_press part:foot"}), "");
    // The press is timed in two steps: after 0.5 s it is still too short, and by 0.7 s it must
    // have begun.
    eng->runFor(0.5);
    EXPECT_EQ(holds, 0);
    eng->runFor(0.2);
    EXPECT_EQ(holds, 1) << "begun while the finger is still down";

    // What the UI covers, no gesture sees.
    eng->scenes().find("Canvas/Cover")->getComponent<engine::RectTransform>()->setAnchoredPosition({0, -167});
    // The cover is 300 high and now centred at -167, so it spans -317 to -17, just below the
    // middle of the screen, where the foot is seen. The command itself must refuse, and name the
    // object in the way.
    const std::string error = run({"triple_tap part:foot"});
    EXPECT_NE(error.find("lands on the UI at Canvas/Cover"), std::string::npos) << error;
}

}  // namespace
