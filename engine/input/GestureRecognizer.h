#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/PointerEvent.h"

namespace engine {

class InputSystem;

enum class GestureState {
    Possible,   // watching, nothing recognised yet
    Began,      // a continuous gesture has started (a long press reached its hold time)
    Executing,  // a begun gesture goes on
    Ended,      // recognised
    Failed,     // the touches were not this gesture
};

// Base of the recognizers. The input system hands each one the pointer events that no UI took,
// in time order, and lets it look at the clock between events (`advance`), so time limits are
// kept on the engine clock. Distances are in units: inches on the screen (Device::screenDpi).
//
// A recognizer may wait for another to fail before it ends (the single tap waits for the
// triple tap): its ends are held while the other is still collecting touches, reported when
// the other fails and dropped when it succeeds.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    virtual ~GestureRecognizer();

    // Called when the gesture begins, goes on or ends (not on failure).
    std::function<void(GestureRecognizer&)> stateUpdated;

    GestureState state() const { return state_; }
    // Where the gesture happened, in screen pixels.
    Vec2 focus() const { return focus_; }

    void requireFailureOf(const std::shared_ptr<GestureRecognizer>& other);

    // The input system drives these.
    void attach(InputSystem* system) { system_ = system; }
    void detach();
    virtual void pointer(const PointerEvent& e) = 0;
    virtual void advance(double now) = 0;
    // True while touches have been taken in that may still become this gesture.
    virtual bool collecting() const = 0;
    // Forget every touch (the pointer went to the UI, or the recognizer is removed).
    virtual void reset() = 0;

protected:
    // Recognised: reported at once, or held while a recognizer this one waits for collects.
    void end(Vec2 focus);
    void begin(Vec2 focus);
    void execute(Vec2 focus);
    // The touches were not this gesture: those waiting on this one get their held ends.
    void fail();
    // The current attempt was a success of a recognizer this one waits for.
    virtual void requiredSucceeded() { reset(); }
    float pixelsPerUnit() const;

private:
    void report(GestureState s, Vec2 focus);
    bool waitingForRequired() const;
    void releaseHeld();
    void dropHeld();

    InputSystem* system_ = nullptr;
    GestureState state_ = GestureState::Possible;
    Vec2 focus_;
    std::vector<std::weak_ptr<GestureRecognizer>> required_;    // must fail first
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_;  // wait for this one
    std::vector<Vec2> held_;
};

}  // namespace engine
