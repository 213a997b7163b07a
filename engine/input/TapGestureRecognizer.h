#pragma once
#include "engine/input/GestureRecognizer.h"

namespace engine {

// One or more quick taps at about the same place. Each touch must be shorter than
// `thresholdSeconds`, begin within `sequentialTapThresholdSeconds` of the previous release and
// stay within `thresholdUnits` of where the first tap went down. Reported when the last
// required tap is released.
class TapGestureRecognizer : public GestureRecognizer {
public:
    int numberOfTapsRequired = 1;
    double thresholdSeconds = 0.4;
    double sequentialTapThresholdSeconds = 0.4;
    float thresholdUnits = 0.3f;

    void pointer(const PointerEvent& e) override;
    void advance(double now) override;
    bool collecting() const override { return tracking_ >= 0 || taps_ > 0; }
    void reset() override;

private:
    bool tooFar(Vec2 a, Vec2 b) const;
    void failAndReset();

    int tracking_ = -1;  // pointer id of the touch down now
    int taps_ = 0;       // taps completed in this attempt
    double downTime_ = 0;
    double lastUpTime_ = 0;
    Vec2 downPos_;
    Vec2 firstPos_;
};

}  // namespace engine
