#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Math.h"

namespace engine {
class Component;
class GameObject;
class InputSystem;
}  // namespace engine

namespace pibo::window {

// The mouse as the child's finger. Press, drag and release become the engine's pointer events
// (pointer 0): the engine's input presses and clicks the UI control under the finger, and the
// gesture recognizers make taps, triple taps, long presses and swipes of the other touches.
// The window itself keeps what the engine's input leaves to the screen: a slider follows the
// drag, and a release over an input field gives it the keyboard's focus.
class PointerInput {
public:
    // What happened, in a line for the overlay and the console.
    std::function<void(const std::string&)> report;

    // Screen points (pixels, origin lower left); `now` is the engine clock.
    void press(engine::InputSystem& input, engine::Vec2 p, double now);
    void move(engine::InputSystem& input, engine::Vec2 p, double now);
    void release(engine::InputSystem& input, engine::Vec2 p, double now);
    bool pressed() const { return down_; }

    // The input field that takes typing (set by a click on it).
    std::shared_ptr<engine::GameObject> focusedField() const { return focus_.lock(); }
    void setFocus(engine::GameObject* field);
    std::weak_ptr<engine::GameObject> focusRef() const { return focus_; }

private:
    void say(const std::string& line) const {
        if (report) report(line);
    }

    bool down_ = false;
    double lastTime_ = -1;
    std::weak_ptr<engine::GameObject> target_;  // the slider or field pressed
    std::weak_ptr<engine::GameObject> focus_;
};

}  // namespace pibo::window
