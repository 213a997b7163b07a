/*
 * Carries a recognizer's state changes to its listener and settles what happens when one gesture
 * must wait for another to fail. A subclass calls begin, execute, end or fail; an end is parked in
 * held_ while a required recognizer is still collecting. That recognizer's fail() then replays the
 * parked ends, and its successful end() discards them.
 */
#include "engine/input/GestureRecognizer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/input/InputSystem.h"

namespace engine {

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::requireFailureOf(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    required_.push_back(other);
    // The links are weak both ways. weak_from_this() is empty unless a shared_ptr already owns
    // this recognizer, so this cannot be called from a constructor.
    other->dependents_.push_back(weak_from_this());
}

void GestureRecognizer::detach() {
    reset();
    held_.clear();
    // Cleared before the loop, so that waitingForRequired() in the dependents no longer counts
    // this one.
    system_ = nullptr;
    // Nothing else may wait on a recognizer that no longer sees touches.
    for (auto& w : dependents_)
        if (auto d = w.lock()) d->releaseHeld();
}

float GestureRecognizer::pixelsPerUnit() const { return system_ ? system_->pixelsPerUnit() : 1.0f; }

bool GestureRecognizer::waitingForRequired() const {
    for (auto& w : required_) {
        auto r = w.lock();
        // A required recognizer that is destroyed or detached does not block.
        if (r && r->system_ && r->collecting()) return true;
    }
    return false;
}

void GestureRecognizer::report(GestureState s, Vec2 focus) {
    state_ = s;
    focus_ = focus;
    // Keep this recognizer alive while its listener runs: the listener may remove it.
    auto keep = weak_from_this().lock();
    // Read before the listener runs, because detach() may null system_ meanwhile. The earlier
    // focus is restored, not cleared, since reports can nest.
    InputSystem* sys = system_;
    std::optional<Vec2> before;
    if (sys) before = std::exchange(sys->reporting_, focus);
    if (stateUpdated) stateUpdated(*this);
    if (sys) sys->reporting_ = before;
}

void GestureRecognizer::begin(Vec2 focus) { report(GestureState::Began, focus); }

void GestureRecognizer::execute(Vec2 focus) { report(GestureState::Executing, focus); }

void GestureRecognizer::end(Vec2 focus) {
    if (waitingForRequired()) {
        held_.push_back(focus);
        return;
    }
    report(GestureState::Ended, focus);
    state_ = GestureState::Possible;
    // Whatever waited for this one to fail lost its chance: these touches were this gesture.
    auto dependents = dependents_;
    for (auto& w : dependents)
        if (auto d = w.lock()) {
            d->dropHeld();
            d->requiredSucceeded();
        }
}

// Subclasses reset() before calling this: releaseHeld() asks collecting() again, and a recognizer
// still tracking would leave its dependents' ends held.
void GestureRecognizer::fail() {
    state_ = GestureState::Failed;
    auto dependents = dependents_;
    for (auto& w : dependents)
        if (auto d = w.lock()) d->releaseHeld();
}

void GestureRecognizer::releaseHeld() {
    if (held_.empty() || !system_ || waitingForRequired()) return;
    // Moved out first, so that a listener leading back here finds nothing to report twice.
    auto held = std::move(held_);
    held_.clear();
    auto keep = weak_from_this().lock();
    for (Vec2 f : held) {
        if (!system_) break;  // removed by a listener
        report(GestureState::Ended, f);
        state_ = GestureState::Possible;
    }
}

void GestureRecognizer::dropHeld() { held_.clear(); }

}  // namespace engine
