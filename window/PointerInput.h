#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Math.h"

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace pibo::window {

// The mouse as the child's finger. A press on the UI goes to the control under it (the UI ray
// cast): a button or toggle takes the click on release over it, a slider follows the drag, an
// input field takes the focus, an event trigger hears down, up and click. A touch elsewhere is a
// touch of the world, handed to `worldTap` when it ends as a tap.
class PointerInput {
public:
    // A tap in the world at a screen point (pixels, origin lower left); false when nothing
    // took it, with the reason in `why`.
    std::function<bool(engine::Vec2 screen, std::string& why)> worldTap;
    // What happened, in a line for the overlay and the console.
    std::function<void(const std::string&)> report;

    // Screen points (pixels, origin lower left) and the clock of the window (seconds).
    void press(engine::Vec2 p, double now);
    void move(engine::Vec2 p, double now);
    void release(engine::Vec2 p, double now);
    bool pressed() const { return down_; }

    // The input field that takes typing (set by a click on it).
    std::shared_ptr<engine::GameObject> focusedField() const { return focus_.lock(); }
    void setFocus(engine::GameObject* field);
    std::weak_ptr<engine::GameObject> focusRef() const { return focus_; }

    // Moves farther than this (pixels) or holds longer (seconds) and the touch is no tap.
    static constexpr float kTapSlop = 24;
    static constexpr double kTapSeconds = 0.5;

private:
    void say(const std::string& line) const {
        if (report) report(line);
    }

    bool down_ = false;
    engine::Vec2 start_;
    double startTime_ = 0;
    std::weak_ptr<engine::GameObject> target_;  // the control object pressed
    std::weak_ptr<engine::Component> control_;
    std::weak_ptr<engine::GameObject> focus_;
};

}  // namespace pibo::window
