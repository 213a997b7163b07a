#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/PointerEvent.h"

namespace engine {

class GameObject;
class GestureRecognizer;

// The pointer input of one engine. Pointer events are queued with their clock times and
// delivered at the start of the tick that reaches them, in time order. A touch that goes down
// on a UI control presses it, and releasing it over the same control clicks it (buttons,
// toggles, event triggers). A touch that goes down on the UI may also be captured by it (the
// capture rule); the recognizers see every other touch.
// Between events and after them the recognizers look at the clock, so their time limits (the
// hold of a long press, the window of a multi-tap) are kept on the engine clock.
class InputSystem {
public:
    // Answers whether the UI takes a touch that goes down on `under`, the topmost UI object at
    // the point (null when no UI is there).
    using CaptureRule = std::function<bool(GameObject* under)>;

    explicit InputSystem(std::function<float()> pixelsPerUnit = {});
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    void queue(const PointerEvent& e);
    // Delivers the events queued up to `now`; called by the engine at the start of a tick.
    void deliver(double now);
    size_t queued() const { return queue_.size(); }
    // Clock time of the last queued event (-1 when none is queued).
    double lastQueuedTime() const;

    // Recognizers get the touches in the order they were added.
    void add(const std::shared_ptr<GestureRecognizer>& r);
    void remove(const std::shared_ptr<GestureRecognizer>& r);
    bool has(const std::shared_ptr<GestureRecognizer>& r) const;
    size_t recognizerCount() const { return recognizers_.size(); }

    // Without a rule the UI takes every touch that lands on a UI graphic.
    void setCaptureRule(CaptureRule rule) { capture_ = std::move(rule); }
    // Whether a touch going down at `screenPoint` would be taken by the UI.
    bool captures(Vec2 screenPoint) const;

    // Where the pointer was last seen (a lifted finger keeps its place), or nothing before any
    // pointer event has been delivered. While a gesture is being reported, where it happened: a
    // tap reported after the triple tap's window is at its own place, not the latest touch's.
    std::optional<Vec2> pointerPosition() const { return reporting_ ? reporting_ : position_; }
    bool anyPointerDown() const { return !down_.empty(); }

    // Screen pixels per distance unit (one inch).
    float pixelsPerUnit() const;

private:
    friend class GestureRecognizer;
    void dispatch(const PointerEvent& e);
    void dispatchToUi(const PointerEvent& e);
    void advanceAll(double now);
    std::vector<std::shared_ptr<GestureRecognizer>> snapshot() const { return recognizers_; }

    std::function<float()> pixelsPerUnit_;
    std::vector<PointerEvent> queue_;  // in time order
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    CaptureRule capture_;
    std::set<int> down_;                                // pointers down now
    std::set<int> captured_;                            // pointers the UI took
    std::map<int, std::weak_ptr<GameObject>> pressed_;  // the UI control each pointer went down on
    std::optional<Vec2> position_;
    std::optional<Vec2> reporting_;  // focus of the gesture being reported
};

}  // namespace engine
