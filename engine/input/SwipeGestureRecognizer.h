#pragma once
#include "engine/input/GestureRecognizer.h"

namespace engine {

enum class SwipeDirection { Any, Left, Right, Up, Down };

// "Left", "Right", "Up", "Down" ("Any" for Any).
const char* swipeDirectionName(SwipeDirection d);

// A quick stroke of one finger, reported when the finger is lifted. It must be at least
// `minimumDistanceUnits` long and at least `minimumSpeedUnits` per second fast; its direction
// is the axis along which it went `directionThreshold` times farther than along the other (a
// stroke between the axes is no swipe). With `direction` Any every direction counts.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    SwipeDirection direction = SwipeDirection::Any;
    float minimumDistanceUnits = 1.0f;
    float minimumSpeedUnits = 1.5f;
    float directionThreshold = 1.5f;

    // Of the last swipe: its direction, its start and its end (pixels), the stroke (pixels).
    SwipeDirection endDirection() const { return endDirection_; }
    Vec2 startFocus() const { return startFocus_; }
    Vec2 endFocus() const { return focus(); }
    float distanceX() const { return distanceX_; }
    float distanceY() const { return distanceY_; }

    void pointer(const PointerEvent& e) override;
    void advance(double) override {}
    bool collecting() const override { return tracking_ >= 0; }
    void reset() override { tracking_ = -1; }

private:
    int tracking_ = -1;
    double downTime_ = 0;
    Vec2 startFocus_;
    SwipeDirection endDirection_ = SwipeDirection::Any;
    float distanceX_ = 0, distanceY_ = 0;
};

}  // namespace engine
