/*
 * Holds pointer events in time order until a tick reaches them, then hands each one out in two
 * stages: first to the UI control the touch belongs to, then to the gesture recognizers unless the
 * UI captured that touch. `deliver` drives this, and it lets the recognizers look at the clock
 * before each event and once more at the end. What a touch belongs to is settled when it goes down
 * and remembered by pointer id until Up or Cancel, so later events of that touch follow the same
 * route.
 */
#include "engine/input/InputSystem.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/input/GestureRecognizer.h"
#include "engine/ui/Button.h"
#include "engine/ui/DragArea.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiRaycaster.h"

namespace engine {

namespace {
// Slack for clock times summed from floats: an event stamped 0.1 + 0.2 (0.30000000000000004) still
// goes out on a tick at 0.3.
constexpr double kTimeEpsilon = 1e-7;
constexpr float kDefaultPixelsPerUnit = 400;

// The control that takes a touch on `o`: the nearest one at or above it, as UI events bubble.
GameObject* controlAt(GameObject* o) {
    for (; o; o = o->parent())
        if (o->getComponent<Button>() || o->getComponent<Toggle>() || o->getComponent<EventTrigger>() ||
            o->getComponent<DragArea>())
            return o;
    return nullptr;
}
}  // namespace

InputSystem::InputSystem(std::function<float()> pixelsPerUnit) : pixelsPerUnit_(std::move(pixelsPerUnit)) {}

InputSystem::~InputSystem() {
    // Recognizers are shared and may outlive this object, and `attach` gave them a raw pointer to
    // it.
    for (auto& r : recognizers_) r->detach();
}

float InputSystem::pixelsPerUnit() const {
    const float v = pixelsPerUnit_ ? pixelsPerUnit_() : kDefaultPixelsPerUnit;
    // Zero, negative and NaN all fail this comparison and give the default.
    return v > 0 ? v : kDefaultPixelsPerUnit;
}

void InputSystem::queue(const PointerEvent& e) {
    // After every event of the same time or earlier: events of one instant keep their order.
    auto at = std::upper_bound(queue_.begin(), queue_.end(), e.time,
                               [](double t, const PointerEvent& q) { return t < q.time; });
    queue_.insert(at, e);
}

double InputSystem::lastQueuedTime() const { return queue_.empty() ? -1 : queue_.back().time; }

void InputSystem::add(const std::shared_ptr<GestureRecognizer>& r) {
    if (!r || has(r)) return;
    // Cleared before joining, so a touch half seen earlier cannot carry on here.
    r->reset();
    r->attach(this);
    recognizers_.push_back(r);
}

void InputSystem::remove(const std::shared_ptr<GestureRecognizer>& r) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), r);
    if (it == recognizers_.end()) return;
    recognizers_.erase(it);
    r->detach();
}

bool InputSystem::has(const std::shared_ptr<GestureRecognizer>& r) const {
    return std::find(recognizers_.begin(), recognizers_.end(), r) != recognizers_.end();
}

bool InputSystem::captures(Vec2 screenPoint) const {
    GameObject* under = UiRaycaster::hit(screenPoint);
    // A rule is asked even when nothing is under the point, so it can also claim touches on empty
    // screen.
    return capture_ ? capture_(under) : under != nullptr;
}

void InputSystem::advanceAll(double now) {
    // Walks a copy, because a listener may add or remove recognizers meanwhile; `has` skips those
    // removed, and added ones wait for the next pass.
    for (auto& r : snapshot())
        if (has(r)) r->advance(now);
}

void InputSystem::deliver(double now) {
    // Events queued by a listener during delivery wait for their own time like any other.
    while (!queue_.empty() && queue_.front().time <= now + kTimeEpsilon) {
        // Copied and taken out first: a listener may queue more events, which moves the elements
        // of `queue_`.
        const PointerEvent e = queue_.front();
        queue_.erase(queue_.begin());
        advanceAll(e.time);  // a limit passed before this event is kept before it
        dispatch(e);
    }
    advanceAll(now);
}

void InputSystem::dispatchToUi(const PointerEvent& e) {
    using P = PointerEvent::Phase;
    if (e.phase == P::Down) {
        if (GameObject* c = controlAt(UiRaycaster::hit(e.position))) {
            // Held weakly, so a press does not keep a destroyed control alive.
            pressed_[e.id] = c->weak();
            if (auto* t = c->getComponent<EventTrigger>()) t->pointerDown();
            if (auto* d = c->getComponent<DragArea>()) d->pointerDown(e.position);
        }
        return;
    }
    if (e.phase == P::Move) {
        auto it = pressed_.find(e.id);
        auto pressed = it == pressed_.end() ? nullptr : it->second.lock();
        if (pressed && !pressed->isDestroyed())
            if (auto* d = pressed->getComponent<DragArea>()) d->pointerMove(e.position);
        return;
    }
    if (e.phase != P::Up && e.phase != P::Cancel) return;
    auto it = pressed_.find(e.id);
    if (it == pressed_.end()) return;
    auto pressed = it->second.lock();
    pressed_.erase(it);
    if (!pressed || pressed->isDestroyed()) return;
    GameObject* c = pressed.get();
    if (auto* t = c->getComponent<EventTrigger>()) t->pointerUp();
    if (auto* d = c->getComponent<DragArea>()) d->pointerUp();
    // A click is a release over the control that was pressed.
    if (e.phase == P::Cancel || controlAt(UiRaycaster::hit(e.position)) != c) return;
    // At most one click per release, in this order of precedence; a control with only a DragArea
    // gets none.
    if (auto* b = c->getComponent<Button>())
        b->click();
    else if (auto* g = c->getComponent<Toggle>())
        g->click();
    else if (auto* trigger = c->getComponent<EventTrigger>())
        trigger->pointerClick();
}

void InputSystem::dispatch(const PointerEvent& e) {
    using P = PointerEvent::Phase;
    // Set before any handler runs, so handlers that ask for the pointer position get this event's.
    position_ = e.position;
    dispatchToUi(e);
    if (e.phase == P::Down) {
        down_.insert(e.id);
        if (captures(e.position)) {
            captured_.insert(e.id);
            return;
        }
    }
    // Read before the erase below, so the Up that ends a captured touch is withheld from the
    // recognizers too.
    const bool taken = captured_.count(e.id) > 0;
    if (e.phase == P::Up || e.phase == P::Cancel) {
        down_.erase(e.id);
        captured_.erase(e.id);
    }
    if (taken) return;
    for (auto& r : snapshot())
        if (has(r)) r->pointer(e);
}

}  // namespace engine
