/*
 * Follows one finger from Down to Up: `advance` begins the gesture once the hold time has passed,
 * and `pointer` carries it on, ends it or fails it. A `tracking_` of -1 means idle, so pointer ids
 * must not be negative.
 */
#include "engine/input/LongPressGestureRecognizer.h"

#include <cmath>

namespace engine {

namespace {
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

void LongPressGestureRecognizer::reset() {
    tracking_ = -1;
    began_ = false;
}

void LongPressGestureRecognizer::pointer(const PointerEvent& e) {
    using P = PointerEvent::Phase;
    switch (e.phase) {
    case P::Down:
        if (tracking_ >= 0) {  // a second finger: not a long press of one
            const bool wasBegun = began_;
            // Clears `began_`, hence the copy above; `collecting()` is already false when the
            // outcome is reported.
            reset();
            if (wasBegun)
                end(downPos_);
            else
                fail();
            return;
        }
        tracking_ = e.id;
        downTime_ = e.time;
        downPos_ = e.position;
        return;
    case P::Move:
        if (e.id != tracking_) return;
        if (began_) {
            // Once begun, distance no longer matters; before that, 0.35 units at 400 pixels each
            // allow 140 pixels.
            execute(e.position);
        } else if (std::hypot(e.position.x - downPos_.x, e.position.y - downPos_.y) >
                   thresholdUnits * pixelsPerUnit()) {
            reset();
            fail();
        }
        return;
    case P::Up:
    case P::Cancel:
        if (e.id != tracking_) return;
        if (began_) {
            reset();
            end(e.position);
        } else {
            reset();
            fail();
        }
        return;
    }
}

void LongPressGestureRecognizer::advance(double now) {
    if (tracking_ >= 0 && !began_ && now - downTime_ + kTimeEpsilon >= minimumDurationSeconds) {
        // Keeps later clock looks from beginning the same hold again.
        began_ = true;
        begin(downPos_);
    }
}

}  // namespace engine
