#pragma once
#include "engine/input/GestureRecognizer.h"

namespace engine {

// One finger held still: begins the moment it has been down `minimumDurationSeconds` within
// `thresholdUnits` of where it went down, goes on while it moves, ends when it is lifted.
// A second finger, or moving away before the hold time, fails it.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    double minimumDurationSeconds = 0.6;
    float thresholdUnits = 0.35f;

    void pointer(const PointerEvent& e) override;
    void advance(double now) override;
    bool collecting() const override { return tracking_ >= 0; }
    void reset() override;

private:
    int tracking_ = -1;
    bool began_ = false;
    double downTime_ = 0;
    Vec2 downPos_;
};

}  // namespace engine
