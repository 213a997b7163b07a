/*
 * Judges a stroke only from where and when the finger went down and was lifted; the path between
 * is ignored. `pointer` notes the start at Down and does all the measuring at Up, ending in either
 * `fail` or `end`.
 */
#include "engine/input/SwipeGestureRecognizer.h"

#include <cmath>

namespace engine {

const char* swipeDirectionName(SwipeDirection d) {
    switch (d) {
    case SwipeDirection::Any: return "Any";
    case SwipeDirection::Left: return "Left";
    case SwipeDirection::Right: return "Right";
    case SwipeDirection::Up: return "Up";
    case SwipeDirection::Down: return "Down";
    }
    return "Any";
}

void SwipeGestureRecognizer::pointer(const PointerEvent& e) {
    using P = PointerEvent::Phase;
    switch (e.phase) {
    case P::Down:
        if (tracking_ >= 0) return;
        tracking_ = e.id;
        downTime_ = e.time;
        startFocus_ = e.position;
        return;
    case P::Move: return;
    case P::Cancel:
        if (e.id != tracking_) return;
        reset();
        fail();
        return;
    case P::Up: break;
    }
    if (e.id != tracking_) return;
    // Only stops the tracking; the start point and time stay for the sums below.
    reset();
    const float dx = e.position.x - startFocus_.x, dy = e.position.y - startFocus_.y;
    const float units = std::hypot(dx, dy) / pixelsPerUnit();
    const double seconds = e.time - downTime_;
    const bool longEnough = units + 1e-6f >= minimumDistanceUnits;
    // At 400 pixels per unit, 480 pixels in 0.5 s is 1.2 units at 2.4 per second: a swipe by
    // default.
    const bool fastEnough = seconds <= 0 || units / seconds + 1e-6 >= minimumSpeedUnits;
    // Stays Any for a slanted stroke: with threshold 1.5, (300, 100) is Right, but (120, 100) is
    // neither.
    SwipeDirection dir = SwipeDirection::Any;
    if (std::abs(dx) >= directionThreshold * std::abs(dy) && dx != 0)
        dir = dx < 0 ? SwipeDirection::Left : SwipeDirection::Right;
    else if (std::abs(dy) >= directionThreshold * std::abs(dx) && dy != 0)
        dir = dy < 0 ? SwipeDirection::Down : SwipeDirection::Up;
    if (!longEnough || !fastEnough || dir == SwipeDirection::Any ||
        (direction != SwipeDirection::Any && dir != direction)) {
        fail();
        return;
    }
    // Stored before `end`, whose listeners may read them.
    endDirection_ = dir;
    distanceX_ = dx;
    distanceY_ = dy;
    end(e.position);
}

}  // namespace engine
