/*
 * Shows the engine's screen in a desktop window and turns mouse and keyboard into touches and
 * typed text. After open() has built the renderer, text cache, scene and optional sound, the
 * caller keeps calling frame(), which handles waiting events, feeds the audio devices, follows the
 * input focus and draws when a frame is due. Mouse positions pass through the projection and reach
 * the pointer with the engine's time, while keys go to the focused input field. Scripted clicks
 * use the same event path, and screenshots the same rendering.
 */
#include "window/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <tuple>

#include <SDL_image.h>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/device/Device.h"
#include "engine/device/Microphone.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextMetrics.h"
#include "window/SceneRenderer.h"
#include "window/SdlAudioSink.h"
#include "window/SdlMicCapture.h"
#include "window/TextCache.h"

namespace pibo::window {

namespace {
using Clock = std::chrono::steady_clock;
// About 60 frames a second, the most that frame() draws however often it is called.
constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr size_t kEventLines = 6;

// The device's wall clock, so a pinned clock (tests, scripts) shows on screen too.
int localHhmm(engine::Engine& e) {
    const std::tm tm = e.device().localTime();
    return tm.tm_hour * 100 + tm.tm_min;
}
}  // namespace

Window::Window(engine::Engine& e, Hooks hooks) : engine_(e), hooks_(std::move(hooks)) {
    pointer_.report = [this](const std::string& line) {
        addEventLine(line);
        if (hooks_.say) hooks_.say(line);
    };
}

Window::~Window() {
    // The audio system and the microphone let go first: the engine owns the sink behind `sink_`,
    // and the live input calls into `mic_` through a plain pointer. The scene goes before the text
    // cache it refers to, and both before the renderer that their textures belong to. TTF_Quit
    // comes after the cache has closed its fonts.
    if (sink_) engine::AudioSystem::of(engine_).setSink(nullptr);
    if (mic_) engine_.device().microphone().clearLive();
    mic_.reset();
    scene_.reset();
    text_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (TTF_WasInit()) TTF_Quit();
    // The video subsystem stays up until the process ends: quitting it unloads the display
    // libraries, which keep a few allocations of their own to the end anyway.
}

bool Window::open(const Options& o, std::string& error) {
    if (!o.lookFile.empty() && !look_.load(o.lookFile, &error)) return false;
    // The software renderer draws into the window's own framebuffer: putting that through
    // OpenGL only costs time and memory (a GL stack loaded under a virtual display).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // Without a display SDL falls back to drawing nowhere; only a driver asked for by name may.
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    // Remembered for the check after SDL has started, where a driver that draws nowhere is an
    // error unless it was asked for.
    const bool chosen = !env("SDL_VIDEODRIVER").empty();
    if (!chosen && env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty()) {
        error = "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window (is there a display?): ") + SDL_GetError();
        return false;
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!chosen && (driver == "offscreen" || driver == "dummy")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "cannot open a window: the display " + env("DISPLAY") + env("WAYLAND_DISPLAY") + " cannot be reached";
        return false;
    }
    const engine::Vec2 screen = engine::Canvas::screenSize();
    proj_.screenW = screen.x;
    proj_.screenH = screen.y;
    // A given scale is taken as it is. Without one, half size is used, reduced until the window
    // fills at most 92% of the usable display: a screen 1920 high on a display with 1000 usable
    // rows gets 0.92 * 1000 / 1920, about 0.48.
    float scale = o.scale > 0 ? o.scale : 0.5f;
    if (o.scale <= 0) {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0)
            scale = std::min({scale, 0.92f * float(usable.h) / screen.y, 0.92f * float(usable.w) / screen.x});
    }
    proj_.scale = scale;
    window_ = SDL_CreateWindow("Pibo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(proj_.windowW() + 0.5f),
                               int(proj_.windowH() + 0.5f), SDL_WINDOW_SHOWN);
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // The software renderer unless SDL_RENDER_DRIVER names another: an OpenGL renderer loads a GL
    // stack (Mesa's llvmpipe under a virtual display) that holds about 90 MB, twice the rest of
    // the window process, and our flat 2D drawing gains little from it. Vsync where there is one.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    text_ = std::make_unique<TextCache>(renderer_, look_.font);
    if (!text_->ok()) {
        error = text_->error() + " (install fonts-wqy-microhei)";
        return false;
    }
    scene_ = std::make_unique<SceneRenderer>(renderer_, look_, *text_);
    scene_->skyMaterial = hooks_.skyMaterial;
    // SDL2 can start with text input on; frame() switches it on once a field has the focus.
    SDL_StopTextInput();
    // Sound and microphone are tried separately, and neither failure stops the window from
    // opening.
    if (o.sound) {
        auto sink = std::make_unique<SdlAudioSink>();
        std::string why;
        if (sink->open(why)) {
            // Kept only to call pump(): the next line hands ownership to the audio system.
            sink_ = sink.get();
            engine::AudioSystem::of(engine_).setSink(std::move(sink));
        } else if (hooks_.say) {
            hooks_.say("window: " + why + "; Pibo stays silent");
        }
        // The computer's microphone is what the phone's hears (after any `mic FILE`).
        auto mic = std::make_unique<SdlMicCapture>();
        if (mic->open(why)) {
            SdlMicCapture* m = mic.get();
            // The callbacks keep a plain pointer, which stays valid when `mic` moves into `mic_`;
            // the destructor clears them before freeing the object.
            engine_.device().microphone().setLive(
                {[m] { m->restart(); }, [m](size_t frames, int frequency) { return m->take(frames, frequency); }});
            mic_ = std::move(mic);
        } else if (hooks_.say) {
            hooks_.say("window: " + why + "; the microphone hears only mic FILE");
        }
    }
    started_ = Clock::now();
    // Set one frame back so that the first frame() draws at once.
    lastPresent_ = started_ - kFrame;
    return true;
}

double Window::wallSeconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

std::string Window::rendererName() const {
    SDL_RendererInfo info;
    return renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name ? info.name : "";
}

// Half a pixel is added to aim at the middle of the pixel, not its corner.
engine::Vec2 Window::toScreen(int x, int y) const { return proj_.toScreen(float(x) + 0.5f, float(y) + 0.5f); }

void Window::addEventLine(const std::string& line) {
    events_.push_back(line);
    while (events_.size() > kEventLines) events_.pop_front();
}

std::vector<FigurePainter::Part> Window::figureParts() const {
    return scene_ ? scene_->figure().parts(engine_, proj_) : std::vector<FigurePainter::Part>{};
}

void Window::click(engine::Vec2 screen) {
    if (!window_) return;
    // Spaced like the player's own touches: after those already queued, a tap's length apart.
    constexpr double kGap = 0.1, kHold = 0.05;
    const double last = engine_.input().lastQueuedTime();
    // With engine time 5.0 and the last touch queued for 5.02, the press falls at 5.12 and the
    // release at 5.17. A negative last time counts as nothing queued, and the press is then at
    // 5.0.
    const double down = last < 0 ? engine_.time() : std::max(engine_.time(), last + kGap);
    const engine::Vec2 w = proj_.fromScreen(screen);
    SDL_Event ev{};
    ev.button.windowID = SDL_GetWindowID(window_);
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.clicks = 1;
    ev.button.x = int(w.x);
    ev.button.y = int(w.y);
    SDL_Event got;
    for (auto [type, state, at] : {std::tuple{SDL_MOUSEBUTTONDOWN, SDL_PRESSED, down},
                                   std::tuple{SDL_MOUSEBUTTONUP, SDL_RELEASED, down + kHold}}) {
        ev.type = type;
        ev.button.state = static_cast<Uint8>(state);
        SDL_PushEvent(&ev);
        // Set between push and poll, since handle() reads it through eventTime(); the queue is
        // emptied before the second event gets its later time.
        scriptedTime_ = at;
        while (SDL_PollEvent(&got)) handle(got);
    }
    scriptedTime_ = -1;
}

double Window::eventTime() const { return scriptedTime_ >= 0 ? scriptedTime_ : engine_.time(); }

bool Window::frame() {
    if (!window_) return false;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handle(ev);
    if (sink_) sink_->pump();
    if (mic_) mic_->pump();
    // The field that had the focus may have gone (its panel closed).
    if (auto f = pointer_.focusedField(); !f || !f->activeInHierarchy()) {
        // A field that exists but is hidden only loses the focus now; the next call then finds no
        // field and stops text input.
        if (SDL_IsTextInputActive() && !f) SDL_StopTextInput();
        if (f) pointer_.setFocus(nullptr);
    } else if (!SDL_IsTextInputActive()) {
        const engine::UiRect r = engine::RectTransform::canvasRectOf(*f);
        // Canvas y grows upwards, so the top left corner is the least x with the greatest y; the
        // input method gets the rect in window pixels.
        const engine::Vec2 a = proj_.fromCanvas({r.min.x, r.max.y}), b = proj_.fromCanvas({r.max.x, r.min.y});
        SDL_Rect ir{int(a.x), int(a.y), int(b.x - a.x), int(b.y - a.y)};
        SDL_SetTextInputRect(&ir);
        SDL_StartTextInput();
    }
    if (Clock::now() - lastPresent_ >= kFrame) {
        const auto t0 = Clock::now();
        render();
        SDL_RenderPresent(renderer_);
        lastPresent_ = Clock::now();
        totalFrameMs_ += std::chrono::duration<double, std::milli>(lastPresent_ - t0).count();
        ++presented_;
    }
    return !closed_;
}

void Window::render() {
    const engine::Vec2 screen = engine::Canvas::screenSize();
    // A size of zero is ignored, since the new scale divides by it. A 540 by 960 window given a
    // 1920 by 1080 screen takes the smaller of 0.28 and 0.89, so the whole width fits.
    if (screen.x > 0 && screen.y > 0 && (screen.x != proj_.screenW || screen.y != proj_.screenH)) {
        // The device screen changed: keep the window, fit the new screen into it.
        proj_.scale = std::min(proj_.windowW() / screen.x, proj_.windowH() / screen.y);
        proj_.screenW = screen.x;
        proj_.screenH = screen.y;
    }
    const auto t0 = Clock::now();
    SceneRenderer::Focus focus;
    focus.field = pointer_.focusRef();
    // Lit for the first 0.55 of each second: on at 3.2, off at 3.7.
    focus.caretOn = std::fmod(wallSeconds(), 1.0) < 0.55;
    focus.composing = composing_;
    scene_->draw(engine_, proj_, focus, wallSeconds(), localHhmm(engine_));
    // Taken before the overlay is drawn, so the time it shows leaves out its own cost.
    lastDrawMs_ = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    totalDrawMs_ += lastDrawMs_;
    ++frames_;
    if (overlay_) drawOverlay();
}

void Window::drawOverlay() {
    Painter p(renderer_);
    const float W = proj_.windowW();
    const int px = std::max(10, int(24 * proj_.scale));
    const float lineH = float(px) * 1.3f;
    p.rect(0, 0, W, lineH * float(2 + events_.size()) + 8, {0, 0, 0, 0.6f});
    char head[160];
    const int hhmm = localHhmm(engine_);
    std::snprintf(head, sizeof head, "clock %.2f s   %02d:%02d   frame %.2f ms (mean %.2f)", engine_.time(), hhmm / 100,
                  hhmm % 100, lastDrawMs_, meanDrawMs());
    const engine::Color white{1, 1, 1, 1};
    auto left = [&](const std::string& s, float y) {
        // draw() centres a single line in its box, so the box is just 2 pixels wider than the
        // text: that puts the text 1 pixel from the box's left edge and gives it no cause to wrap.
        const SDL_Point m = text_->measure(s, px);
        text_->draw(s, px, {6, y, float(m.x) + 2, lineH}, white);
    };
    left(head, 4);
    left("F1 overlay  F2 shake  Esc leave a field", 4 + lineH);
    float y = 4 + 2 * lineH;
    for (const auto& line : events_) {
        left(engine::TextMetrics::truncate(line, 60), y);
        y += lineH;
    }
}

bool Window::screenshot(const std::string& file, std::string& error) {
    if (!renderer_) {
        error = "no window is open";
        return false;
    }
    // Draws anew, whatever the frame limit says; the pixels are read before presenting, since the
    // back buffer's content is undefined afterwards.
    render();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        error = SDL_GetError();
        return false;
    }
    bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
    if (!ok) error = std::string("cannot read the window: ") + SDL_GetError();
    if (ok && IMG_SavePNG(s, file.c_str()) != 0) {
        ok = false;
        error = "cannot write " + file + ": " + IMG_GetError();
    }
    SDL_FreeSurface(s);
    SDL_RenderPresent(renderer_);
    lastPresent_ = Clock::now();
    return ok;
}

void Window::handle(const SDL_Event& ev) {
    const double now = eventTime();
    auto& input = engine_.input();
    switch (ev.type) {
    case SDL_QUIT: closed_ = true; break;
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (ev.button.button == SDL_BUTTON_LEFT) pointer_.press(input, toScreen(ev.button.x, ev.button.y), now);
        break;
    case SDL_MOUSEMOTION:
        // Only a drag moves the finger: the mouse moving with no button down touches nothing.
        if (pointer_.pressed() && (ev.motion.state & SDL_BUTTON_LMASK))
            pointer_.move(input, toScreen(ev.motion.x, ev.motion.y), now);
        break;
    case SDL_MOUSEBUTTONUP:
        if (ev.button.button == SDL_BUTTON_LEFT) pointer_.release(input, toScreen(ev.button.x, ev.button.y), now);
        break;
    case SDL_TEXTINPUT:
        // The committed text replaces what was being composed, which must not be shown beside it.
        composing_.clear();
        type(ev.text.text);
        break;
    case SDL_TEXTEDITING: composing_ = ev.edit.text; break;
    case SDL_KEYDOWN: key(ev.key); break;
    default: break;
    }
}

// F1 and F2 work without a focus; the other keys need a focused object with an InputField.
// Ordinary characters arrive as text input events, not here.
void Window::key(const SDL_KeyboardEvent& k) {
    switch (k.keysym.sym) {
    case SDLK_F1: overlay_ = !overlay_; return;
    case SDLK_F2:
        if (hooks_.shake) hooks_.shake();
        addEventLine("the phone is shaken");
        return;
    default: break;
    }
    auto f = pointer_.focusedField();
    if (!f) return;
    auto* field = f->getComponent<engine::InputField>();
    if (!field) return;
    switch (k.keysym.sym) {
    case SDLK_ESCAPE:
        pointer_.setFocus(nullptr);
        SDL_StopTextInput();
        break;
    case SDLK_BACKSPACE:
        // While text is being composed, Backspace and Enter belong to the input method and leave
        // the field alone.
        if (composing_.empty()) backspace();
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (!composing_.empty()) break;
        field->endEdit();
        addEventLine("sent: " + field->text());
        break;
    case SDLK_v:
        if (k.keysym.mod & KMOD_CTRL)
            if (char* clip = SDL_GetClipboardText()) {
                // SDL hands over a string the caller must free; type() has copied it by then.
                type(clip);
                SDL_free(clip);
            }
        break;
    default: break;
    }
}

void Window::type(const std::string& text) {
    auto f = pointer_.focusedField();
    if (!f) return;
    // enterText() gets the whole new content, so typing and pasting add at the end.
    if (auto* field = f->getComponent<engine::InputField>()) field->enterText(field->text() + text);
}

void Window::backspace() {
    auto f = pointer_.focusedField();
    if (!f) return;
    auto* field = f->getComponent<engine::InputField>();
    if (!field || field->text().empty()) return;
    const std::string& t = field->text();
    // Counts characters, not bytes, so a Chinese character of three bytes goes as a whole. The
    // empty check above keeps n - 1 from wrapping round.
    const size_t n = engine::TextMetrics::codePointCount(t);
    field->enterText(engine::TextMetrics::truncate(t, n - 1));
}

}  // namespace pibo::window
