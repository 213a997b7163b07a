// The window in-process on a virtual display of its own: the mouse operates the controls under it,
// the keyboard types into the focused field, and Pibo's face follows the emotion played.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/input/InputSystem.h"
#include "engine/input/TapGestureRecognizer.h"
#include "engine/json/Json.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "window/Window.h"
#include "window/support/VirtualDisplay.h"

// The session bus library that SDL loads keeps one allocation to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using engine::Json;

const char* kUi = R"({"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
  {"name": "Field", "components": [{"type": "RectTransform", "sizeDelta": [600, 100], "anchoredPosition": [0, 600]},
                                   {"type": "Image"}, {"type": "InputField", "characterLimit": 8}]},
  {"name": "Slider", "components": [{"type": "RectTransform", "sizeDelta": [800, 60], "anchoredPosition": [0, 300]},
                                    {"type": "Image", "color": [0, 0, 0, 0]}, {"type": "Slider"}]},
  {"name": "Toggle", "components": [{"type": "RectTransform", "sizeDelta": [120, 120], "anchoredPosition": [-300, 0]},
                                    {"type": "Image"}, {"type": "Toggle"}]},
  {"name": "Talk", "components": [{"type": "RectTransform", "sizeDelta": [200, 200], "anchoredPosition": [300, 0]},
                                  {"type": "Image"}, {"type": "EventTrigger"}]}]})";

class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start (scripts/install-deps installs xvfb)";
        ::setenv("DISPLAY", display->name().c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        eng = std::make_unique<engine::Engine>();
        eng->scenes().createScene("Test");
        canvas = engine::SceneLoader::instantiate(Json::parse(kUi), nullptr, eng->scenes().activeScene(), "test");
        pibo::window::Window::Hooks hooks;
        win = std::make_unique<pibo::window::Window>(*eng, hooks);
        pibo::window::Window::Options o;
        o.lookFile = std::string(PIBO_CONFIG_DIR) + "/window/look.json";
        o.scale = 0.5f;
        std::string error;
        ASSERT_TRUE(win->open(o, error)) << error;
        eng->tick(1.0 / 60);
    }
    void TearDown() override {
        win.reset();
        canvas.reset();
        eng.reset();
    }
    template <class T>
    T* at(const char* path) {
        auto* o = eng->scenes().find(path);
        return o ? o->getComponent<T>() : nullptr;
    }
    // Canvas space (origin at the screen centre) to screen pixels (origin lower left).
    static engine::Vec2 screen(float cx, float cy) { return {cx + 540, cy + 960}; }
    void text(const char* utf8) {
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        SDL_strlcpy(ev.text.text, utf8, sizeof ev.text.text);
        SDL_PushEvent(&ev);
        win->frame();
    }
    void key(SDL_Keycode k) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = k;
        SDL_PushEvent(&ev);
        win->frame();
    }

public:
    static VirtualDisplay* display;

protected:
    std::unique_ptr<engine::Engine> eng;
    std::shared_ptr<engine::GameObject> canvas;
    std::unique_ptr<pibo::window::Window> win;
};

VirtualDisplay* WindowInput::display = nullptr;

// One display for the whole program; SDL lets go of it before it goes.
class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override { WindowInput::display = new VirtualDisplay(); }
    void TearDown() override {
        SDL_Quit();
        delete WindowInput::display;
        WindowInput::display = nullptr;
    }
};
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

TEST_F(WindowInput, ClickFocusesTheFieldAndTheKeyboardTypesIntoIt) {
    auto* field = at<engine::InputField>("Canvas/Field");
    ASSERT_TRUE(field);
    text("ignored");  // nothing has the focus yet
    EXPECT_EQ(field->text(), "");
    win->click(screen(0, 600));
    text("你好");
    text("ab");
    EXPECT_EQ(field->text(), "你好ab");
    key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "你好a") << "backspace takes one whole character";
    text("123456789");
    EXPECT_EQ(field->text(), "你好a12345") << "the field's limit of 8 holds";
    std::vector<std::string> ended;
    field->onEndEdit.addListener([&](const std::string& t) { ended.push_back(t); });
    key(SDLK_RETURN);
    EXPECT_EQ(ended, std::vector<std::string>{"你好a12345"});
    key(SDLK_ESCAPE);
    text("x");
    EXPECT_EQ(field->text(), "你好a12345") << "escape leaves the field";
    // A click elsewhere also leaves it.
    win->click(screen(0, 600));
    win->click(screen(300, 0));
    text("y");
    EXPECT_EQ(field->text(), "你好a12345");
}

// A GL renderer would load a GL stack that holds more memory than the rest of the app together.
TEST_F(WindowInput, DrawsWithTheSoftwareRendererUnlessTold) {
    EXPECT_EQ(win->rendererName(), "software");
    win.reset();
    ::unsetenv("SDL_RENDER_DRIVER");
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    win = std::make_unique<pibo::window::Window>(*eng, pibo::window::Window::Hooks{});
    pibo::window::Window::Options o;
    o.lookFile = std::string(PIBO_CONFIG_DIR) + "/window/look.json";
    std::string error;
    ASSERT_TRUE(win->open(o, error)) << error;
    EXPECT_EQ(win->rendererName(), "software");
}

TEST_F(WindowInput, TheMouseOperatesTheControlUnderIt) {
    auto* toggle = at<engine::Toggle>("Canvas/Toggle");
    auto* slider = at<engine::Slider>("Canvas/Slider");
    auto* talk = at<engine::EventTrigger>("Canvas/Talk");
    ASSERT_TRUE(toggle && slider && talk);
    std::vector<std::string> heard;
    talk->onPointerDown.addListener([&] { heard.push_back("down"); });
    talk->onPointerUp.addListener([&] { heard.push_back("up"); });
    talk->onPointerClick.addListener([&] { heard.push_back("click"); });

    // Buttons, toggles and triggers take the finger through the engine's pointer events.
    win->click(screen(-300, 0));
    eng->runFor(0.2);
    EXPECT_TRUE(toggle->isOn());
    win->click(screen(-300 + 50, 40));  // anywhere on it
    eng->runFor(0.2);
    EXPECT_FALSE(toggle->isOn());
    win->click(screen(300, 0));
    eng->runFor(0.2);
    EXPECT_EQ(heard, (std::vector<std::string>{"down", "up", "click"}));

    // A press that leaves the control before it comes up is no click.
    auto& pointer = win->pointer();
    auto& input = eng->input();
    pointer.press(input, screen(-300, 0), eng->time());
    pointer.release(input, screen(0, -600), eng->time() + 0.05);
    eng->runFor(0.2);
    EXPECT_FALSE(toggle->isOn());
    heard.clear();
    pointer.press(input, screen(300, 0), eng->time());
    pointer.release(input, screen(0, -600), eng->time() + 0.05);
    eng->runFor(0.2);
    EXPECT_EQ(heard, (std::vector<std::string>{"down", "up"}));

    // The slider follows the finger at once, from the press and through the drag.
    win->click(screen(-400 + 600, 300));  // three quarters along
    EXPECT_NEAR(slider->normalizedValue(), 0.75f, 0.01f);
    pointer.press(input, screen(-400, 300), eng->time());
    pointer.move(input, screen(-400 + 200, 310), eng->time());
    EXPECT_NEAR(slider->normalizedValue(), 0.25f, 0.01f);
    pointer.release(input, screen(-400 + 200, 310), eng->time());
}

TEST_F(WindowInput, TheMouseIsTheEnginesPointerAndItsTapsAreRecognised) {
    auto tap = std::make_shared<engine::TapGestureRecognizer>();
    std::vector<engine::Vec2> taps;
    tap->stateUpdated = [&](engine::GestureRecognizer& g) {
        if (g.state() == engine::GestureState::Ended) taps.push_back(g.focus());
    };
    eng->input().add(tap);
    // Through the window's own events: a window pixel is two screen pixels here.
    win->click(screen(100, -700));
    eng->runFor(0.3);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_NEAR(taps[0].x, 640, 2.5);
    EXPECT_NEAR(taps[0].y, 260, 2.5);
    ASSERT_TRUE(eng->input().pointerPosition());
    EXPECT_NEAR(eng->input().pointerPosition()->x, 640, 2.5);
    // Two scripted clicks in one tick follow one another instead of landing at one instant.
    win->click(screen(100, -700));
    const double first = eng->input().lastQueuedTime();
    win->click(screen(100, -700));
    EXPECT_GT(eng->input().lastQueuedTime(), first + 0.1);
    // A press held past a tap's time is no tap.
    auto& pointer = win->pointer();
    eng->runFor(1);
    taps.clear();
    pointer.press(eng->input(), screen(0, -600), eng->time());
    pointer.release(eng->input(), screen(0, -600), eng->time() + 1);
    eng->runFor(1.5);
    EXPECT_TRUE(taps.empty());
    eng->input().remove(tap);
}

// A panel's labels: one centred on the panel is fitted to its width, one placed to a side stays
// where it is placed (the info panel's coins beside the child's name, each value by its bar).
TEST_F(WindowInput, ALabelBesideAnotherOnAPanelStaysInItsPlace) {
    auto panel = engine::SceneLoader::instantiate(Json::parse(R"({"name": "Panel", "components": [
        {"type": "RectTransform", "sizeDelta": [900, 300], "anchoredPosition": [0, -500]}, {"type": "Image"}], "children": [
        {"name": "Side", "components": [{"type": "RectTransform", "sizeDelta": [200, 80], "anchoredPosition": [300, 0]},
                                        {"type": "Text", "text": "20", "fontSize": 60, "color": [0, 0, 0, 1]}]}]})"),
                                                  canvas.get(), eng->scenes().activeScene(), "test");
    eng->tick(1.0 / 60);
    win->frame();
    const std::string file = std::string(PIBO_SHOT_DIR) + "/panel-labels.png";
    std::string error;
    ASSERT_TRUE(win->screenshot(file, error)) << error;
    SDL_Surface* raw = IMG_Load(file.c_str());
    ASSERT_TRUE(raw);
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    // Dark glyph pixels in a column range of the panel's middle row (canvas x, window scale 0.5).
    const auto ink = [&](float cx0, float cx1) {
        int n = 0;
        for (int y = 730 - 20; y < 730 + 20; ++y)
            for (int x = int((cx0 + 540) * 0.5f); x < int((cx1 + 540) * 0.5f); ++x) {
                const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
                n += p[0] + p[1] + p[2] < 200;
            }
        return n;
    };
    EXPECT_GT(ink(200, 400), 20) << "no text where the label is placed";
    EXPECT_EQ(ink(-150, 150), 0) << "the label is drawn in the panel's middle";
    SDL_FreeSurface(s);
    panel->destroy();
}

// Pibo's level-1 model as the main scene has it: the prefab in front of the main camera.
class WindowFigure : public WindowInput {
protected:
    void SetUp() override {
        WindowInput::SetUp();
        canvas->setActive(false);
        auto cam = engine::SceneLoader::instantiate(
            Json::parse(
                R"({"name": "Main Camera", "tag": "MainCamera", "position": [0, 0.8, -4], "components": [{"type": "Camera"}]})"),
            nullptr, eng->scenes().activeScene(), "test");
        model = eng->resources().instantiate("Prefabs/player1-5", nullptr);
        ASSERT_TRUE(model);
        eng->tick(1.0 / 60);
    }
    struct Shot {
        std::string file;
        SDL_Surface* s = nullptr;
        ~Shot() {
            if (s) SDL_FreeSurface(s);
        }
        // Share of the pixels in a window rect that differ from `other`'s.
        double differs(const Shot& other, SDL_Rect r) const {
            int n = 0, d = 0;
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x) {
                    const auto* a = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
                    const auto* b = static_cast<const Uint8*>(other.s->pixels) + y * other.s->pitch + x * 4;
                    ++n;
                    d += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 40;
                }
            return n ? double(d) / n : 0;
        }
    };
    std::unique_ptr<Shot> shoot(const std::string& name) {
        auto shot = std::make_unique<Shot>();
        shot->file = std::string(PIBO_SHOT_DIR) + "/figure-" + name + ".png";
        std::string error;
        EXPECT_TRUE(win->screenshot(shot->file, error)) << error;
        if (SDL_Surface* raw = IMG_Load(shot->file.c_str())) {
            shot->s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(raw);
        }
        EXPECT_TRUE(shot->s);
        return shot;
    }
    engine::GameObject* find(const char* path) { return eng->scenes().find(path); }
    // The hit area of a part in window pixels, from the painter's own reading of the colliders.
    SDL_Rect part(const char* name) {
        for (const auto& p : win->figureParts())
            if (p.part == name) return {int(p.x), int(p.y), int(p.w), int(p.h)};
        ADD_FAILURE() << "no " << name;
        return {0, 0, 1, 1};
    }
    std::shared_ptr<engine::GameObject> model;
};

// Each level's model stands on the same ground as the first: a level-up does not lift Pibo.
TEST_F(WindowFigure, EveryLevelModelStandsWhereTheFirstDoes) {
    auto feet = [&](const std::string& shown) {
        for (auto& c : model->children())
            if (c->name().size() < 3 || c->name() == "custom") c->setActive(c->name() == shown);
        eng->tick(1.0 / 60);
        float bottom = 0;
        for (const auto& p : win->figureParts()) bottom = std::max(bottom, p.y + p.h);
        return bottom;
    };
    const float first = feet("P1");
    ASSERT_GT(first, 0);
    for (const char* m : {"P3", "P4", "P7", "P9", "custom"}) EXPECT_NEAR(feet(m), first, 20) << m;
}

TEST_F(WindowFigure, TheFaceFollowsTheEmotionAndAFallLaysPiboDown) {
    auto* face = find("player1-5/P1/P1head/P1_normal/P1_face")->getComponent<engine::Animator>();
    ASSERT_TRUE(face);
    const SDL_Rect head = part("head");
    ASSERT_GT(head.w, 10);
    face->play("blink");
    auto neutral = shoot("blink");
    face->play("angry");
    auto angry = shoot("angry");
    face->play("sad");
    auto sad = shoot("sad");
    // The happy figure carries the happy face.
    find("player1-5/P1/P1head/P1_normal")->setActive(false);
    find("player1-5/P1/P1head/P1_happy")->setActive(true);
    auto happy = shoot("happy");
    for (auto [a, b, what] : {std::tuple{&neutral, &angry, "angry"},
                              {&neutral, &sad, "sad"},
                              {&neutral, &happy, "happy"},
                              {&angry, &sad, "angry and sad"}})
        EXPECT_GT((*a)->differs(**b, head), 0.02) << what << " looks like the other face";

    // Fallen: the body rig lies in its fall; the head's hit area shows sky, and Pibo lies on the
    // ground to the left of its feet.
    find("player1-5/P1/P1head")->setActive(false);
    find("player1-5/P1/P1body")->setActive(true);
    find("player1-5/P1/P1body")->getComponent<engine::Animator>()->play("SweepFall");
    auto lying = shoot("lying");
    EXPECT_GT(lying->differs(*neutral, head), 0.5);
    const SDL_Rect foot = part("foot");
    const SDL_Rect beside{foot.x - foot.w * 4, foot.y, foot.w * 3, foot.h};
    EXPECT_GT(lying->differs(*neutral, beside), 0.3);
}

}  // namespace
