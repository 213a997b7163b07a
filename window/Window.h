#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "window/FigurePainter.h"
#include "window/PointerInput.h"
#include "window/Projection.h"
#include "window/WindowLook.h"

namespace engine {
class Engine;
}

namespace pibo::window {

class SceneRenderer;
class SdlAudioSink;
class SdlMicCapture;
class TextCache;

// The desktop window: shows the engine's scenes, turns the mouse into the child's finger and
// the keyboard into typing, and plays the sound. Keys: F1 shows or hides the overlay (clock,
// frame time, the last event lines), F2 shakes the phone, Escape leaves a text field.
class Window {
public:
    struct Options {
        std::string lookFile;  // config/window/look.json
        float scale = 0;       // window pixels per device pixel; 0: 0.5, or less to fit the display
        bool sound = true;
    };
    // What only the program around the window knows how to do.
    struct Hooks {
        std::function<void()> shake;
        std::function<std::string()> skyMaterial;
        std::function<void(const std::string&)> say;
    };

    Window(engine::Engine& e, Hooks hooks);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window and the sound; false with `error` when there is no display. The sound is
    // optional: without a device the engine keeps its silent sink.
    bool open(const Options& o, std::string& error);

    // Once per engine tick: handles the window's events, feeds the sound, and draws a frame when
    // one is due (60 a second). False once the user has closed the window.
    bool frame();
    // Draws now and writes the picture to a PNG file; false with `error` on failure.
    bool screenshot(const std::string& file, std::string& error);
    // A mouse click at a screen point (pixels, origin lower left) through the window's own
    // event queue, as if the user clicked there: the finger goes down a moment after the
    // touches already on their way (or now) and comes up 0.05 s of clock time later.
    void click(engine::Vec2 screen);
    // A line for the overlay's list of recent events.
    void addEventLine(const std::string& line);

    bool closed() const { return closed_; }
    // Draw time of the scene (without presenting), milliseconds: the last and the mean.
    double lastDrawMs() const { return lastDrawMs_; }
    double meanDrawMs() const { return frames_ ? totalDrawMs_ / double(frames_) : 0; }
    uint64_t framesDrawn() const { return frames_; }
    // Drawing and showing a frame (SDL_RenderPresent included), milliseconds, mean.
    double meanFrameMs() const { return presented_ ? totalFrameMs_ / double(presented_) : 0; }
    // The name of SDL's renderer drawing the window ("software", "opengl", ...); "" when closed.
    std::string rendererName() const;
    const Projection& projection() const { return proj_; }
    // Where the painter puts Pibo's body parts now (window pixels).
    std::vector<FigurePainter::Part> figureParts() const;
    PointerInput& pointer() { return pointer_; }

private:
    void handle(const SDL_Event& ev);
    void key(const SDL_KeyboardEvent& k);
    void type(const std::string& text);
    void backspace();
    void render();
    void drawOverlay();
    engine::Vec2 toScreen(int x, int y) const;
    double wallSeconds() const;
    double eventTime() const;

    engine::Engine& engine_;
    Hooks hooks_;
    WindowLook look_;
    Projection proj_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<TextCache> text_;
    std::unique_ptr<SceneRenderer> scene_;
    SdlAudioSink* sink_ = nullptr;  // owned by the engine's audio system
    std::unique_ptr<SdlMicCapture> mic_;
    PointerInput pointer_;
    std::string composing_;
    double scriptedTime_ = -1;  // the clock time of a scripted click's next event
    bool overlay_ = false;
    bool closed_ = false;
    std::deque<std::string> events_;
    std::chrono::steady_clock::time_point started_, lastPresent_;
    double lastDrawMs_ = 0, totalDrawMs_ = 0;
    uint64_t frames_ = 0;
    double totalFrameMs_ = 0;
    uint64_t presented_ = 0;
};

}  // namespace pibo::window
