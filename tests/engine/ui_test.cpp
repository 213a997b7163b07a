/*
 * Exercises the engine's UI controls by building small object trees from JSON, driving them
 * through direct calls such as click, enterText or setValue, and comparing what they did. Authored
 * bindings reach UiProbe by handler name, and code listeners are lambdas; both append text to the
 * shared g_calls, so one vector shows which callbacks ran, with what argument and in what order.
 * The UiTest fixture starts an engine with a scene and a probe, and collects log warnings so that
 * a test with an unexpected one fails in TearDown. Text measuring is tested alone, without an
 * engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMetrics.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/UiRaycaster.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// Global rather than a fixture member, because captureless listeners and the probes, which scene
// loads destroy and recreate, all write to it. SetUp empties it; tests clear it again between
// phases so that each comparison covers one phase only.
std::vector<std::string> g_calls;

// %g drops trailing zeros and rounds to six significant digits, so 0.1f, which is not exactly 0.1,
// still logs as "0.1" and can be compared as text.
std::string fmt(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

// The target of the handlers that authored controls bind by name.
struct UiProbe : Component {
    void OnClick() { g_calls.push_back("click"); }
    void OnArg(std::string a) { g_calls.push_back("arg " + a); }
    void OnToggle(bool on) { g_calls.push_back(std::string("toggle ") + (on ? "on" : "off")); }
    void OnSlider(float v) { g_calls.push_back("slider " + fmt(v)); }
    void OnText(std::string t) { g_calls.push_back("text " + t); }
    void OnEnd(std::string t) { g_calls.push_back("end " + t); }
    void OnPick(int i) { g_calls.push_back("pick " + std::to_string(i)); }
    void OnDown() { g_calls.push_back("down"); }
    void OnUp() { g_calls.push_back("up"); }
    // The log entry comes before the load because the load can destroy the scene this probe lives
    // in. Nothing here may touch the component after loadScene returns.
    void LoadScene(std::string name) {
        g_calls.push_back("load " + name);
        Engine::current().scenes().loadScene(name);
    }
};
// JSON names handlers as "UiProbe.OnClick", so a new probe method needs its own ENGINE_HANDLER
// line below before authored data can bind it.
ENGINE_COMPONENT(UiProbe)
ENGINE_HANDLER(UiProbe, OnClick)
ENGINE_HANDLER(UiProbe, OnArg)
ENGINE_HANDLER(UiProbe, OnToggle)
ENGINE_HANDLER(UiProbe, OnSlider)
ENGINE_HANDLER(UiProbe, OnText)
ENGINE_HANDLER(UiProbe, OnEnd)
ENGINE_HANDLER(UiProbe, OnPick)
ENGINE_HANDLER(UiProbe, OnDown)
ENGINE_HANDLER(UiProbe, OnUp)
ENGINE_HANDLER(UiProbe, LoadScene)

using Calls = std::vector<std::string>;

// Appends whole strings, so a multi-byte character is never split; a count of zero or less gives
// an empty string.
std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Members are destroyed in reverse order, so the engine goes before the temporary directory it was
// configured with. The warnings vector goes before the engine, which is one more reason the log
// sink must already be removed by then.
class UiTest : public ::testing::Test {
public:
    TempDir dir;
    std::unique_ptr<Engine> eng;
    std::vector<std::string> warnings;  // authored data in these tests must load cleanly
    int sink = 0;

    void SetUp() override {
        g_calls.clear();
        // The sink is added before the engine exists, so messages from its construction are caught
        // too. The lambda holds this, which ties its life to the fixture: TearDown has to remove
        // it.
        sink = Log::addSink([this](LogLevel level, const std::string& line) {
            // Anything other than plain Log level counts, errors as well as warnings.
            if (level != LogLevel::Log) warnings.push_back(line);
        });
        Engine::Options o;
        o.configDir = dir.path();
        eng = std::make_unique<Engine>(o);
        eng->scenes().createScene("Test");
        // Gives authored bindings a target in the scene "Test". A test that loads another scene
        // replaces this object, so its JSON has to bring its own UiProbe if it binds handlers.
        GameObject::create("Handlers")->addComponent<UiProbe>();
    }
    void TearDown() override {
        Log::removeSink(sink);
        // Comparing with an empty vector, rather than checking the size, makes a failure print the
        // messages themselves. A test that provokes a warning on purpose must clear the vector
        // first.
        EXPECT_EQ(warnings, std::vector<std::string>{});
    }

    // Puts the tree into the active scene with no parent. The result is a plain pointer, good only
    // as long as the object lives.
    GameObject* build(const std::string& json) {
        return SceneLoader::instantiate(Json::parse(json), nullptr, eng->scenes().activeScene(), "test").get();
    }
    GameObject* find(const std::string& path) { return eng->scenes().find(path); }
    // Gives null both when the path finds nothing and when the object lacks the component. The
    // case table below dereferences the result directly, so its paths must match the JSON.
    template <class T>
    T* at(const std::string& path) {
        auto* o = find(path);
        return o ? o->getComponent<T>() : nullptr;
    }
};

// --- buttons ---

const char* kButtonScene = R"({"objects": [
  {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"name": "Handlers", "components": [{"type": "UiProbe"}]},
  {"name": "MainCanvas", "components": [{"type": "Canvas"}, {"type": "CanvasGroup"}], "children": [
    {"name": "Panel", "components": [{"type": "RectTransform"}, {"type": "CanvasGroup"}], "children": [
      {"name": "WriteBtn", "components": [
        {"type": "RectTransform"}, {"type": "Image"},
        {"type": "Button", "onClick": [{"handler": "UiProbe.OnArg", "arg": "2"}, "UiProbe.OnClick"]}]}]}]}]})";

// Each row changes one condition on a freshly loaded scene and checks both the return value of
// click() and the handlers that ran.
TEST_F(UiTest, AuthoredButtonCallsItsHandlersOnlyWhenItTakesInput) {
    dir.write("scenes/Ui.json", kButtonScene);
    struct Case {
        const char* name;
        // Runs after the scene is loaded, since its lookups go through the active scene. The
        // fixture is passed in so that the lambdas need no capture.
        std::function<void(UiTest&)> setup;
        bool clicks;
    };
    const std::vector<Case> cases = {
        {"plain", [](UiTest&) {}, true},
        {"button not interactable",
         [](UiTest& t) { t.at<Button>("MainCanvas/Panel/WriteBtn")->setInteractable(false); }, false},
        {"button component disabled", [](UiTest& t) { t.at<Button>("MainCanvas/Panel/WriteBtn")->setEnabled(false); },
         false},
        {"panel hidden", [](UiTest& t) { t.find("MainCanvas/Panel")->setActive(false); }, false},
        {"parent group not interactable",
         [](UiTest& t) { t.at<CanvasGroup>("MainCanvas/Panel")->setInteractable(false); }, false},
        {"outer group not interactable", [](UiTest& t) { t.at<CanvasGroup>("MainCanvas")->setInteractable(false); },
         false},
        {"outer group off, inner ignores parents",
         [](UiTest& t) {
             // The outer group alone would block the click, as the row above shows. Because the
             // inner group ignores its parents, the outer setting no longer reaches the button.
             t.at<CanvasGroup>("MainCanvas")->setInteractable(false);
             t.at<CanvasGroup>("MainCanvas/Panel")->setIgnoreParentGroups(true);
         },
         true},
        {"disabled group has no say",
         [](UiTest& t) {
             auto* g = t.at<CanvasGroup>("MainCanvas/Panel");
             g->setInteractable(false);
             // The group is still set to not interactable, but a disabled CanvasGroup is left out
             // of the decision, so the click goes through.
             g->setEnabled(false);
         },
         true},
        {"group lets rays through", [](UiTest& t) { t.at<CanvasGroup>("MainCanvas/Panel")->setBlocksRaycasts(false); },
         false},
        {"event system off", [](UiTest& t) { t.find("EventSystem")->setActive(false); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading for every row undoes the changes of the row before; without it a disabled
        // button or hidden panel would spoil all later rows.
        ASSERT_TRUE(eng->scenes().loadScene("Ui"));
        g_calls.clear();
        auto* btn = at<Button>("MainCanvas/Panel/WriteBtn");
        ASSERT_NE(btn, nullptr);
        c.setup(*this);
        EXPECT_EQ(btn->click(), c.clicks);
        // Bindings run in authored order. The first carries its own argument, the string "2", and
        // logs "arg 2"; the second has none. A refused click must run neither.
        EXPECT_EQ(g_calls, c.clicks ? Calls({"arg 2", "click"}) : Calls{});
    }
}

TEST_F(UiTest, ClickThatReplacesTheSceneIsSafe) {
    // Outside a tick the old scene goes at once, the clicked button with it.
    dir.write("scenes/Login.json", R"({"objects": [
      {"name": "Handlers", "components": [{"type": "UiProbe"}]},
      {"name": "LoginBtn", "components": [{"type": "Button",
        "onClick": [{"handler": "UiProbe.LoadScene", "arg": "Main"}]}]}]})");
    dir.write("scenes/Main.json", R"({"objects": [{"name": "MainCanvas"}]})");
    // This scene has no Canvas, CanvasGroup or EventSystem, and the button still takes the click.
    // An inactive EventSystem refuses it in the table above, but an absent one does not.
    ASSERT_TRUE(eng->scenes().loadScene("Login"));
    auto* btn = at<Button>("LoginBtn");
    // Captures nothing, so it can run after the button is gone.
    btn->onClick.addListener([] { g_calls.push_back("listener"); });
    // The binding loads "Main" in the middle of this call, so btn dangles afterwards and must not
    // be used again; only the returned value is read.
    EXPECT_TRUE(btn->click());
    EXPECT_EQ(eng->scenes().activeSceneName(), "Main");
    // The code listener still runs after the load: destroying the button must not cut short the
    // callbacks of a click already under way.
    EXPECT_EQ(g_calls, Calls({"load Main", "listener"}));
}

TEST_F(UiTest, BindingWithoutTargetIsLoggedAndTheRestRuns) {
    auto* btn = build(R"({"name": "Btn", "components": [{"type": "Button", "onClick": ["UiProbe.OnClick"]}]})")
                    ->getComponent<Button>();
    btn->onClick.addListener([] { g_calls.push_back("listener"); });
    // The probe was active when the button was built, so this shows that a binding's target is
    // judged at the click and not fixed at load.
    find("Handlers")->setActive(false);
    // The result says that the button took the click, not that each binding found a target.
    EXPECT_TRUE(btn->click());
    EXPECT_EQ(g_calls, Calls({"listener"}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("UiProbe.OnClick"), std::string::npos);
    // This warning was expected; left in place, it would fail the check in TearDown.
    warnings.clear();
}

TEST_F(UiTest, CodeListenersCanBeReplacedEvenFromInsideAClick) {
    auto* btn = build(R"({"name": "Bubble", "components": [{"type": "Button", "onClick": ["UiProbe.OnClick"]}]})")
                    ->getComponent<Button>();
    btn->onClick.addListener([] { g_calls.push_back("a"); });
    // Keeps the id, as this listener is the one removed singly below.
    const int b = btn->onClick.addListener([] { g_calls.push_back("b"); });
    btn->click();
    EXPECT_EQ(g_calls, Calls({"click", "a", "b"}));

    EXPECT_TRUE(btn->onClick.removeListener(b));
    // An id works once: removing it again reports false and changes nothing.
    EXPECT_FALSE(btn->onClick.removeListener(b));
    btn->onClick.removeAllListeners();  // persistent bindings stay
    btn->onClick.addListener([] { g_calls.push_back("c"); });
    g_calls.clear();
    btn->click();
    EXPECT_EQ(g_calls, Calls({"click", "c"}));

    // A listener that replaces every listener, itself included: the ones removed are not run,
    // the new one waits for the next click.
    btn->onClick.removeAllListeners();
    // The lambda reads its captured btn after it has removed itself from the list, so the event
    // must keep the running listener alive until it returns.
    btn->onClick.addListener([btn] {
        g_calls.push_back("replace");
        btn->onClick.removeAllListeners();
        btn->onClick.addListener([] { g_calls.push_back("new"); });
    });
    btn->onClick.addListener([] { g_calls.push_back("stale"); });
    g_calls.clear();
    btn->click();
    btn->click();
    // First click: the binding logs "click", then "replace" runs, drops "stale" before its turn
    // and adds "new". Second click: the binding again, then only "new".
    EXPECT_EQ(g_calls, Calls({"click", "replace", "click", "new"}));
}

// --- toggles ---

TEST_F(UiTest, ToggleGroupKeepsOneOnAndNotifiesOnlyWhenAsked) {
    // Paths starting with "./" count from the root of the built tree, not from the object that
    // holds the component: T1 names its sibling as "./Group".
    auto* root = build(R"({"name": "Settings", "components": [{"type": "Canvas"}], "children": [
        {"name": "Group", "components": [{"type": "ToggleGroup"}]},
        {"name": "T1", "components": [{"type": "Toggle", "isOn": true, "group": "./Group",
                                       "onValueChanged": ["UiProbe.OnToggle"]}]},
        {"name": "T2", "components": [{"type": "Toggle", "group": "./Group"}]},
        {"name": "T3", "components": [{"type": "Toggle", "group": "./Group"}]}]})");
    Toggle* t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = root->find("T" + std::to_string(i + 1))->getComponent<Toggle>();
        // Added after the load, next to T1's authored binding. A change of T1 therefore logs two
        // entries, the binding's first; T2 and T3 log one.
        t[i]->onValueChanged.addListener(
            [i](bool on) { g_calls.push_back("t" + std::to_string(i + 1) + (on ? " on" : " off")); });
    }
    auto* group = root->find("Group")->getComponent<ToggleGroup>();
    ASSERT_EQ(t[0]->group(), group);
    auto states = [&] { return std::vector<bool>{t[0]->isOn(), t[1]->isOn(), t[2]->isOn()}; };

    // The child's tap: the other toggle goes off first, each change notified; a binding without
    // an argument receives the value.
    EXPECT_TRUE(t[1]->click());
    EXPECT_EQ(states(), std::vector<bool>({false, true, false}));
    // The log was not cleared after building, so this also shows that T1's authored isOn raised no
    // notification at load.
    EXPECT_EQ(g_calls, Calls({"toggle off", "t1 off", "t2 on"}));

    g_calls.clear();
    // The silence covers the whole group change: T2 goes off as a result, and its listener is not
    // called either.
    t[2]->setIsOnWithoutNotify(true);
    EXPECT_EQ(states(), std::vector<bool>({false, false, true}));
    EXPECT_TRUE(g_calls.empty());

    // Without allowSwitchOff the toggle that is on stays on, by code or by tap.
    t[2]->setIsOn(false);
    // The click counts as taken, hence true, although the group refuses the change and nobody is
    // notified.
    EXPECT_TRUE(t[2]->click());
    EXPECT_TRUE(t[2]->isOn());
    EXPECT_TRUE(g_calls.empty());

    // An inactive toggle is out of the group; coming back on, it claims the group silently.
    t[0]->gameObject()->setActive(false);
    t[0]->setIsOn(true);
    // T1 and T3 are both on here, which is allowed only because T1 is inactive and so does not
    // count in the group.
    EXPECT_EQ(states(), std::vector<bool>({true, false, true}));
    t[0]->gameObject()->setActive(true);
    EXPECT_EQ(states(), std::vector<bool>({true, false, false}));
    // Both entries come from setIsOn while T1 was inactive. Reactivating it switched T3 off
    // without a "t3 off".
    EXPECT_EQ(g_calls, Calls({"toggle on", "t1 on"}));

    g_calls.clear();
    group->setAllowSwitchOff(true);
    EXPECT_TRUE(t[0]->click());
    // With switching off allowed, tapping the toggle that is on leaves the group with none on.
    EXPECT_FALSE(group->anyTogglesOn());
    EXPECT_EQ(g_calls, Calls({"toggle off", "t1 off"}));
}

// --- sliders ---

TEST_F(UiTest, SliderClampsAndNotifiesOnChangeOnly) {
    struct Case {
        // The table includes a reversed range, min 10 and max 0: setting 12 must still end at 10,
        // the nearer end.
        float min, max;
        bool whole;
        float set, expect;
    };
    const Case cases[] = {
        {0, 10, false, 15, 10}, {0, 10, false, -3, 0},  {0, 10, false, 2.5f, 2.5f},
        {0, 10, true, 2.6f, 3}, {10, 0, false, 12, 10}, {0, 10, false, NAN, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt(c.set));
        auto* s = GameObject::create("S")->addComponent<Slider>();
        // Raising the maximum first makes sure that 4 is in range. The NaN row depends on it: NaN
        // is ignored, so the value stays at the 4 set here, which the range 0 to 10 leaves alone.
        s->setMaxValue(100);
        s->setValue(4);
        s->setMinValue(c.min);
        s->setMaxValue(c.max);
        s->setWholeNumbers(c.whole);
        // Set after the range and the whole-number flag, so both apply: 2.6 becomes 3 with whole
        // numbers, while 2.5 stays as it is without.
        s->setValue(c.set);
        EXPECT_FLOAT_EQ(s->value(), c.expect);
    }

    // Authored out of range: clamped at load; a binding without an argument gets the value.
    auto* s = build(R"({"name": "Volume", "components": [{"type": "Slider", "maxValue": 5, "value": 7,
                        "onValueChanged": ["UiProbe.OnSlider"]}]})")
                  ->getComponent<Slider>();
    // The authored 7 is cut to the maximum of 5. The empty log checked below shows that this
    // raised no notification.
    EXPECT_FLOAT_EQ(s->value(), 5);
    // Already 5, so there is no change to report.
    s->setValue(5);
    s->setValueWithoutNotify(1);
    EXPECT_TRUE(g_calls.empty());
    s->setValue(0.25f);
    s->setMaxValue(0.1f);  // re-clamps the value and says so
    EXPECT_FLOAT_EQ(s->value(), 0.1f);
    EXPECT_FLOAT_EQ(s->normalizedValue(), 1);
    // The second entry comes from lowering the maximum, not from setting a value: 0.25 no longer
    // fits under 0.1.
    EXPECT_EQ(g_calls, Calls({"slider 0.25", "slider 0.1"}));
}

// --- input fields ---

TEST_F(UiTest, InputFieldLimitsTextAndReportsEdits) {
    auto* root = build(R"({"name": "Input", "components": [
        {"type": "InputField", "characterLimit": 5, "textComponent": "./Text", "placeholder": "./Placeholder",
         "onValueChanged": ["UiProbe.OnText"],
         "onEndEdit": [{"handler": "UiProbe.OnArg", "arg": "end"}, "UiProbe.OnEnd"]}],
      "children": [{"name": "Text", "components": [{"type": "Text"}]},
                   {"name": "Placeholder", "components": [{"type": "Text", "text": "请输入"}]}]})");
    auto* f = root->getComponent<InputField>();
    auto* shown = root->find("Text")->getComponent<Text>();
    auto* placeholder = root->find("Placeholder")->getComponent<Text>();
    // No text is authored for the field, so the placeholder starts out visible.
    EXPECT_TRUE(placeholder->enabled());

    // The limit counts characters, not bytes.
    EXPECT_TRUE(f->enterText("你好世界朋友们"));
    // Seven characters go in and five stay. Each takes three bytes in UTF-8, so a limit counted in
    // bytes would have cut inside the second one.
    EXPECT_EQ(f->text(), "你好世界朋");
    EXPECT_EQ(shown->text(), "你好世界朋");
    EXPECT_FALSE(placeholder->enabled());
    // Text set by code obeys the same limit: a, b, 你, 好 and c make five, and "def" is dropped. The
    // handler receives the shortened text.
    f->setText("ab你好cdef");
    EXPECT_EQ(f->text(), "ab你好c");
    EXPECT_EQ(g_calls, Calls({"text 你好世界朋", "text ab你好c"}));

    g_calls.clear();
    // Only the callback is skipped. The placeholder and the displayed text must still follow the
    // new value.
    f->setTextWithoutNotify("");
    EXPECT_TRUE(placeholder->enabled());
    EXPECT_EQ(shown->text(), "");
    f->setText("hi");
    EXPECT_TRUE(f->endEdit());
    // Ending the edit runs both bindings in order: the one with an authored argument gets "end",
    // the one without gets the field's text.
    EXPECT_EQ(g_calls, Calls({"text hi", "arg end", "end hi"}));

    // Read-only refuses the child's typing, not code.
    g_calls.clear();
    f->setReadOnly(true);
    EXPECT_FALSE(f->enterText("no"));
    EXPECT_EQ(f->text(), "hi");
    f->setText("code");
    EXPECT_EQ(f->text(), "code");
    f->setReadOnly(false);
    f->setInteractable(false);
    EXPECT_FALSE(f->enterText("no"));
    // A field that is not interactable refuses the end of an edit as well as typing, so neither
    // onEndEdit binding shows up in the log.
    EXPECT_FALSE(f->endEdit());
    EXPECT_EQ(g_calls, Calls({"text code"}));
}

// --- text metrics, content size fitting, scrolling ---

TEST(TextMetricsTest, LinesFollowWidthAndCharacterWidths) {
    const std::string han = "你";  // full width
    // At size 36 a full-width character takes 36 and a half-width one 18. So 26 full-width
    // characters need 936 and fit in 950, while 27 need 972; 25 of them plus "ab" also need 936,
    // and a third letter makes 954 and wraps. A trailing line break opens another line, but empty
    // text has none.
    struct Case {
        std::string text;
        float width;
        int lines;
    };
    // Font size 36 and width 950: 26 full-width or 52 half-width characters a line.
    const Case cases[] = {
        {"", 950, 0},
        {repeat(han, 26), 950, 1},
        {repeat(han, 27), 950, 2},
        {repeat("a", 52), 950, 1},
        {repeat("a", 53), 950, 2},
        {repeat(han, 25) + "ab", 950, 1},
        {repeat(han, 25) + "abc", 950, 2},
        {repeat("，", 27), 950, 2},  // full-width punctuation
        {"a\nb", 950, 2},
        {"abc\n", 950, 2},
        {repeat(han, 100), 0, 1},  // no width: no wrapping
        {han + han, 10, 2},        // narrower than a character: one a line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextMetrics::lineCount(c.text, 36, c.width), c.lines);
        // The line height is 1.2 times the font size, so two lines at 36 give 86.4 and empty text
        // gives 0.
        EXPECT_FLOAT_EQ(TextMetrics::preferredHeight(c.text, 36, c.width), float(c.lines) * 36 * 1.2f);
    }
    // The widest line decides: at size 20, "ab" takes 20 and "你好" takes 40.
    EXPECT_FLOAT_EQ(TextMetrics::preferredWidth("ab\n你好", 20), 40);
    EXPECT_EQ(TextMetrics::truncate("a你好", 2), "a你");
    EXPECT_EQ(TextMetrics::codePointCount("a你\xff"), 3u);  // a stray byte counts once
}

// The reply frame: scroll view "Frame", viewport, content, text (950 wide, height from content).
const char* kReplyFrame = R"({"name": "CallBack", "components": [{"type": "Canvas"}], "children": [
  {"name": "Frame", "components": [
     {"type": "RectTransform", "sizeDelta": [956, 489]},
     {"type": "ScrollRect", "content": "./Frame/viewport/content", "viewport": "./Frame/viewport"}],
   "children": [
    {"name": "viewport", "components": [{"type": "RectTransform", "sizeDelta": [956, 489]}], "children": [
      {"name": "content", "components": [
         {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
          "sizeDelta": [0, 0], "anchoredPosition": [0, 0]},
         {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}],
       "children": [
        {"name": "Text", "components": [
           {"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1],
            "sizeDelta": [950, 0]},
           {"type": "Text", "fontSize": 36},
           {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}]}]}]}]}]})";

TEST_F(UiTest, ReplyFrameContentGrowsWithItsText) {
    auto* root = build(kReplyFrame);
    auto* text = root->find("Frame/viewport/content/Text")->getComponent<Text>();
    auto* textRect = text->gameObject()->getComponent<RectTransform>();
    auto* content = root->find("Frame/viewport/content")->getComponent<RectTransform>();
    // Empty text has zero lines, so the text's fitter gives it no height and the content around it
    // has none either.
    EXPECT_FLOAT_EQ(textRect->height(), 0);
    EXPECT_FLOAT_EQ(content->height(), 0);

    const float line = 36 * 1.2f;
    text->setText(repeat("好", 30));
    // 30 characters at 26 a line make two lines. Setting the text is enough: no refresh call is
    // needed for the text or for the content that encloses it.
    EXPECT_FLOAT_EQ(textRect->height(), 2 * line);
    EXPECT_FLOAT_EQ(content->height(), 2 * line);
    text->setText(repeat("好", 70));
    // 70 characters fill two lines of 26 and put 18 on a third.
    EXPECT_FLOAT_EQ(content->height(), 3 * line);

    // The text-panel layout narrows the text to 812; re-running the fitting follows it.
    textRect->setSizeDelta({812, textRect->sizeDelta().y});
    // A width of 812 holds 22 characters of 36, so 70 now need four lines. Only the content's
    // fitter is refreshed, yet the text's height must change too, so the refresh has to reach the
    // fitter below it first.
    content->gameObject()->getComponent<ContentSizeFitter>()->refresh();
    EXPECT_FLOAT_EQ(textRect->height(), 4 * line);
    EXPECT_FLOAT_EQ(content->height(), 4 * line);
}

TEST_F(UiTest, LayoutGroupStacksActiveChildren) {
    auto* list = build(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "content", "components": [
         {"type": "RectTransform", "pivot": [0.5, 1], "sizeDelta": [300, 0]},
         {"type": "VerticalLayoutGroup", "spacing": 10, "paddingTop": 5, "paddingBottom": 5},
         {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}],
       "children": [
        {"name": "A", "components": [{"type": "RectTransform", "sizeDelta": [100, 40]}]},
        {"name": "Gone", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [100, 500]}]},
        {"name": "B", "components": [
           {"type": "RectTransform", "pivot": [0.5, 1], "sizeDelta": [100, 0]},
           {"type": "Text", "fontSize": 20},
           {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}]}]}]})");
    auto* content = list->find("content");
    // The inactive child adds neither its 500 nor a spacing. B is empty and has no height, but as
    // an active child it still costs one spacing of 10, which gives 60 in all.
    EXPECT_FLOAT_EQ(content->getComponent<RectTransform>()->height(), 5 + 40 + 10 + 0 + 5);  // laid out on load
    // Two lines of 24 at font size 20 and width 100 (5 full-width characters a line).
    list->find("content/B")->getComponent<Text>()->setText(repeat("字", 8));
    // Eight characters at five a line make two lines, so B grows from 0 to 48 and the content from
    // 60 to 108, without an explicit refresh.
    EXPECT_FLOAT_EQ(content->getComponent<RectTransform>()->height(), 5 + 40 + 10 + 48 + 5);
    // Positions count down from the content's pivot on its top edge. A has a centred pivot, so it
    // lies half its height below the padding, at -25; B's pivot is its own top edge, so it sits
    // right where its slot begins, at -55.
    EXPECT_FLOAT_EQ(content->find("A")->transform.localPosition.y, -5 - 20);
    EXPECT_FLOAT_EQ(content->find("B")->transform.localPosition.y, -5 - 40 - 10);
}

TEST_F(UiTest, ScrollPositionIsClampedAndMovesTheContent) {
    auto* root = build(kReplyFrame);
    auto* scroll = root->find("Frame")->getComponent<ScrollRect>();
    auto* viewport = root->find("Frame/viewport")->getComponent<RectTransform>();
    auto* content = root->find("Frame/viewport/content")->getComponent<RectTransform>();

    // Content that fits: the value is kept, nothing moves.
    scroll->setVerticalNormalizedPosition(0.3f);
    // Read back as stored, since there is no overflow to work a position out from.
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.3f);

    // 24 full lines of 43.2 make 1036.8, well over the viewport's height of 489.
    root->find("Frame/viewport/content/Text")->getComponent<Text>()->setText(repeat("好", 26 * 24));
    ASSERT_GT(content->height(), viewport->height());
    EXPECT_FLOAT_EQ(content->canvasRect().max.y, viewport->canvasRect().max.y);  // authored at the top
    // The 0.3 stored while everything fitted does not survive the growth: once there is something
    // to scroll, the value reflects where the content really is.
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);

    // The content never leaves the viewport's ends: 0 shows its bottom, 1 its top.
    const float extent = content->height() - viewport->height();
    struct Case {
        float set, expect;
    };
    // The order of the rows matters: NaN is ignored, so the last row expects the 0.5 left by the
    // row before it.
    for (const Case& c : {Case{0, 0}, Case{-2, 0}, Case{1.5f, 1}, Case{0.5f, 0.5f}, Case{NAN, 0.5f}}) {
        SCOPED_TRACE(fmt(c.set));
        scroll->setVerticalNormalizedPosition(c.set);
        EXPECT_NEAR(scroll->verticalNormalizedPosition(), c.expect, 1e-4);
        // The extent is 1036.8 - 489 = 547.8. At 1 the top edges meet; at 0.5 the content's top
        // lies 273.9 above the viewport's; at 0 it lies the full extent above, which brings the
        // bottom edges together.
        EXPECT_NEAR(content->canvasRect().max.y - viewport->canvasRect().max.y, (1 - c.expect) * extent, 1e-2);
    }

    scroll->setVelocity({0, 300});
    scroll->stopMovement();
    EXPECT_EQ(scroll->velocity(), Vec2{});
}

// --- rects, re-parenting, ray casts ---

TEST_F(UiTest, RectOffsetsAnchorsAndScreenPosition) {
    // Canvas coordinates have their origin at the screen's centre, so this size makes them run
    // from -500 to 500 across and from -1000 to 1000 upwards.
    eng->device().setScreenSize(1000, 2000);
    auto* canvas = build(R"({"name": "MainCanvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "topBarBG", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                            "sizeDelta": [0, 0]}]},
      {"name": "A", "position": [-200, 300, 0], "components": [{"type": "RectTransform"}], "children": [
        {"name": "Item", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1],
                                          "sizeDelta": [20, 10], "anchoredPosition": [15, -10]}]}]},
      {"name": "B", "position": [50, -50, 0], "scale": [2, 2, 1], "components": [{"type": "RectTransform"}]}]})");

    // The top bar's lower edge at 0.868 of the screen height above the bottom.
    auto* bar = canvas->find("topBarBG")->getComponent<RectTransform>();
    // The offset is measured from the anchored corner, here the parent's lower left at y = -1000,
    // so 1736 puts the edge at 736.
    bar->setOffsetMin({0, 0.868f * 2000});
    bar->setOffsetMax({0, 0});
    EXPECT_NEAR(bar->canvasRect().min.y, -1000 + 1736, 1e-2);
    EXPECT_NEAR(bar->canvasRect().max.y, 1000, 1e-2);
    EXPECT_NEAR(bar->width(), 1000, 1e-3);

    // Anchored to the top-left corner of A (100 x 100 around its pivot at (-200, 300)).
    auto* item = canvas->find("A/Item");
    auto* irt = item->getComponent<RectTransform>();
    EXPECT_EQ(irt->anchoredPosition(), (Vec2{15, -10}));
    // A's top-left corner is at (-250, 350); adding the anchored position gives (-235, 340).
    EXPECT_EQ(irt->canvasPosition(), (Vec2{-200 - 50 + 15, 300 + 50 - 10}));

    const Vec2 before = irt->canvasPosition();
    RectTransform::reparentKeepingScreenPosition(*item, canvas->find("B"));
    EXPECT_EQ(item->parent(), canvas->find("B"));
    // B sits at (50, -50) with scale 2, so the item's local position has to become (-142.5, 195)
    // for it to stay at the same place.
    EXPECT_EQ(irt->canvasPosition(), before);
    // Only the position is kept. The size is still 20 locally and takes on the new parent's scale.
    EXPECT_EQ(irt->canvasRect().width(), 40);  // B doubles it
}

TEST_F(UiTest, PrefabRootTakesItsAnchoredPositionUnderItsFinalParent) {
    // Stored under resources/, and asked for below by the path beneath it without the extension.
    dir.write("resources/Prefabs/Tip.json", R"({"name": "Tip", "components": [{"type": "RectTransform",
        "anchorMin": [1, 1], "anchorMax": [1, 1], "sizeDelta": [10, 10], "anchoredPosition": [-20, -30]}]})");
    auto* canvas = build(R"({"name": "MainCanvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Box", "components": [{"type": "RectTransform", "sizeDelta": [200, 100]}]},
      {"name": "Hidden", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [200, 100]}]}]})");

    // Against the top-right corner of Box, not of the screen.
    auto tip = eng->resources().instantiate("Prefabs/Tip", canvas->find("Box"));
    ASSERT_NE(tip, nullptr);
    // Box is 200 x 100 around the origin, so its top-right corner is (100, 50) and the tip lands
    // at (80, 20).
    EXPECT_EQ(tip->getComponent<RectTransform>()->canvasPosition(), (Vec2{100 - 20, 50 - 30}));

    // Placed by code before it first wakes: the code's place stands.
    auto placed = eng->resources().instantiate("Prefabs/Tip", canvas->find("Hidden"));
    // The parent is inactive, so the prefab has not woken yet. Waking must not overwrite this with
    // the authored anchored position, which would give (80, 20) here too.
    placed->transform.localPosition = {1, 2, 0};
    canvas->find("Hidden")->setActive(true);
    EXPECT_EQ(placed->getComponent<RectTransform>()->canvasPosition(), (Vec2{1, 2}));
}

TEST_F(UiTest, RaycastFindsTheTopmostTargetThatBlocks) {
    eng->device().setScreenSize(1000, 2000);
    // The popup canvas comes first in drawing order but sorts above.
    build(R"({"name": "Popup", "components": [{"type": "Canvas", "sortOrder": 5}], "children": [
      {"name": "Mask", "position": [0, 500, 0], "components": [
         {"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image"}, {"type": "CanvasGroup"}]}]})");
    build(R"({"name": "Main", "components": [{"type": "Canvas", "sortOrder": 0}], "children": [
      {"name": "Back", "components": [{"type": "RectTransform", "sizeDelta": [400, 400]}, {"type": "Image"}]},
      {"name": "Front", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"}]},
      {"name": "Label", "position": [300, 0, 0], "components": [
         {"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Text", "raycastTarget": false}]}]})");
    // In screen coordinates; with this screen size it is the canvas origin, where Back and Front
    // overlap.
    const Vec2 centre{500, 1000};
    auto hits = UiRaycaster::raycastAll(centre);
    // Mask sits 500 above the centre and is 100 high, so this ray misses it despite its higher
    // sort order.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].object->name(), "Front");  // drawn later
    EXPECT_EQ(hits[1].object->name(), "Back");

    // 150 right of the centre is outside Front, which reaches 100, but inside Back, which reaches
    // 200.
    EXPECT_EQ(UiRaycaster::hit({500 + 150, 1000}), find("Main/Back"));
    EXPECT_EQ(UiRaycaster::hit({500 + 300, 1000}), nullptr);  // not a ray-cast target
    // Screen y grows upwards: 1500 is 500 above the centre, which is where Mask lies.
    EXPECT_EQ(UiRaycaster::hit({500, 1500}), find("Popup/Mask"));
    find("Main/Front")->setActive(false);
    EXPECT_EQ(UiRaycaster::hit(centre), find("Main/Back"));

    // A higher sort order wins over drawing order; a group that lets rays through hides it.
    auto* mask = find("Popup/Mask");
    // Moves Mask to the centre, on top of Back.
    mask->transform.localPosition = {};
    EXPECT_EQ(UiRaycaster::hit(centre), mask);
    mask->getComponent<CanvasGroup>()->setBlocksRaycasts(false);
    EXPECT_EQ(UiRaycaster::hit(centre), find("Main/Back"));
    EXPECT_FALSE(UiRaycaster::isPointerOverUI({10, 10}));
}

// --- text observer, event trigger, dropdown ---

TEST_F(UiTest, TextObserverSeesChangesWithThePath) {
    auto* label = build(R"({"name": "dot", "children": [{"name": "Text", "components": [{"type": "Text"}]}]})")
                      ->find("Text")
                      ->getComponent<Text>();
    std::vector<std::string> seen;
    // The observer writes to the local vector by reference, so it must be removed before this test
    // returns.
    const int id =
        Text::addObserver([&](const std::string& path, const std::string& t) { seen.push_back(path + "=" + t); });
    label->setText("99");
    label->setText("99");
    label->setText("99+");
    Text::removeObserver(id);
    label->setText("1");
    // The second "99" changes nothing and is not reported; "1" comes after the removal. The path
    // runs from the root object to the text.
    EXPECT_EQ(seen, Calls({"dot/Text=99", "dot/Text=99+"}));
}

TEST_F(UiTest, HoldToTalkPairsPressAndRelease) {
    auto* root = build(R"({"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "CanvasGroup"}], "children": [
      {"name": "RecordBtn", "components": [{"type": "EventTrigger",
        "pointerDown": ["UiProbe.OnDown"], "pointerUp": ["UiProbe.OnUp"]}]}]})");
    auto* trigger = root->find("RecordBtn")->getComponent<EventTrigger>();
    EXPECT_FALSE(trigger->pointerUp());  // no press to release
    EXPECT_TRUE(trigger->pointerDown());
    // The release still arrives when the layer stops blocking during the hold.
    root->getComponent<CanvasGroup>()->setBlocksRaycasts(false);
    // A new press is refused while the layer does not block, but the refusal leaves the held press
    // intact, so the next call can still release it.
    EXPECT_FALSE(trigger->pointerDown());
    EXPECT_TRUE(trigger->pointerUp());
    // One press allows one release; a second is refused and calls no handler.
    EXPECT_FALSE(trigger->pointerUp());
    EXPECT_EQ(g_calls, Calls({"down", "up"}));
}

TEST_F(UiTest, DropdownKeepsValueWithinOptions) {
    auto* root = build(R"({"name": "Grade", "components": [
        {"type": "Dropdown", "options": ["一年级", "二年级", "三年级"], "value": 9, "captionText": "./Label",
         "onValueChanged": ["UiProbe.OnPick"]}],
      "children": [{"name": "Label", "components": [{"type": "Text"}]}]})");
    auto* d = root->getComponent<Dropdown>();
    auto* caption = root->find("Label")->getComponent<Text>();
    // The authored 9 is past the three options, so it becomes the last index, 2, and the caption
    // follows.
    EXPECT_EQ(d->value(), 2);
    EXPECT_EQ(caption->text(), "三年级");
    EXPECT_TRUE(d->select(0));
    d->setValue(-4);  // already 0: no change
    // Without a notification the caption must still change.
    d->setValueWithoutNotify(1);
    EXPECT_EQ(caption->text(), "二年级");
    d->setOptions({"一年级"});
    // With a single option left, the value 1 is no longer valid and drops to 0. The log below has
    // only the pick made by select, so this correction is silent.
    EXPECT_EQ(d->value(), 0);
    EXPECT_EQ(g_calls, Calls({"pick 0"}));
}

// --- cloning ---

TEST_F(UiTest, CloneKeepsFieldsBindingsAndInnerReferences) {
    auto* original = build(R"({"name": "Panel", "components": [{"type": "Canvas", "sortOrder": 3}], "children": [
      {"name": "Btn", "components": [{"type": "RectTransform", "sizeDelta": [120, 60], "pivot": [0, 1]},
                                     {"type": "Image", "sprite": "energon", "color": [1, 0, 0, 0.5],
                                      "imageType": "Filled", "fillMethod": "Horizontal", "fillAmount": 1.7},
                                     {"type": "Button", "interactable": true,
                                      "onClick": [{"handler": "UiProbe.OnArg", "arg": "clone"}]}]},
      {"name": "Group", "components": [{"type": "ToggleGroup"}]},
      {"name": "T", "components": [{"type": "Toggle", "isOn": true, "group": "./Group"}]},
      {"name": "Input", "components": [{"type": "InputField", "text": "hi", "characterLimit": 8,
                                        "textComponent": "./Input/Text"}],
       "children": [{"name": "Text", "components": [{"type": "Text", "fontSize": 30}]}]}]})");
    auto* btn = original->find("Btn")->getComponent<Button>();
    // Added before cloning, so that the last check can show it stays behind with the original.
    btn->onClick.addListener([] { g_calls.push_back("code"); });

    auto clone = instantiate(*original, nullptr);
    ASSERT_NE(clone.get(), original);
    auto* img = clone->find("Btn")->getComponent<Image>();
    EXPECT_EQ(img->sprite(), "energon");
    EXPECT_EQ(img->color(), (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(img->type(), Image::Type::Filled);
    EXPECT_EQ(img->fillMethod(), Image::FillMethod::Horizontal);
    // The authored 1.7 is limited to 1.
    EXPECT_FLOAT_EQ(img->fillAmount(), 1);
    EXPECT_EQ(clone->getComponent<Canvas>()->sortOrder(), 3);
    auto* rt = clone->find("Btn")->getComponent<RectTransform>();
    EXPECT_EQ(rt->sizeDelta(), (Vec2{120, 60}));
    EXPECT_EQ(rt->pivot(), (Vec2{0, 1}));

    // References inside the tree point into the clone.
    EXPECT_EQ(clone->find("T")->getComponent<Toggle>()->group(), clone->find("Group")->getComponent<ToggleGroup>());
    auto* input = clone->find("Input")->getComponent<InputField>();
    // The original still exists with the same structure, so a reference copied unchanged would be
    // valid but point into the wrong tree; comparing pointers tells the two apart.
    EXPECT_EQ(input->textComponent(), clone->find("Input/Text")->getComponent<Text>());
    EXPECT_EQ(input->text(), "hi");
    EXPECT_EQ(input->characterLimit(), 8);
    EXPECT_EQ(input->textComponent()->fontSize(), 30);

    // Authored bindings come along; listeners added by code do not.
    EXPECT_TRUE(clone->find("Btn")->getComponent<Button>()->click());
    // The binding came along with its argument. A "code" entry here would mean that the original's
    // listener had been copied as well.
    EXPECT_EQ(g_calls, Calls({"arg clone"}));
}

}  // namespace
