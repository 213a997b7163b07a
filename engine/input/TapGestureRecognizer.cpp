#include "engine/input/TapGestureRecognizer.h"

#include <cmath>

namespace engine {

namespace {
// Clock times are float sums; a limit reached within this margin counts as reached.
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

bool TapGestureRecognizer::tooFar(Vec2 a, Vec2 b) const {
    return std::hypot(a.x - b.x, a.y - b.y) > thresholdUnits * pixelsPerUnit();
}

void TapGestureRecognizer::reset() {
    tracking_ = -1;
    taps_ = 0;
}

void TapGestureRecognizer::failAndReset() {
    reset();
    fail();
}

void TapGestureRecognizer::pointer(const PointerEvent& e) {
    using P = PointerEvent::Phase;
    switch (e.phase) {
    case P::Down:
        if (tracking_ >= 0) return;  // one finger at a time
        if (taps_ > 0 &&
            (e.time - lastUpTime_ + kTimeEpsilon >= sequentialTapThresholdSeconds || tooFar(e.position, firstPos_)))
            failAndReset();  // this touch may still start a new attempt
        tracking_ = e.id;
        downTime_ = e.time;
        downPos_ = e.position;
        if (taps_ == 0) firstPos_ = e.position;
        return;
    case P::Move:
        if (e.id == tracking_ && (tooFar(e.position, downPos_) || tooFar(e.position, firstPos_))) failAndReset();
        return;
    case P::Up:
        if (e.id != tracking_) return;
        if (e.time - downTime_ + kTimeEpsilon >= thresholdSeconds || tooFar(e.position, downPos_) ||
            tooFar(e.position, firstPos_)) {
            failAndReset();
            return;
        }
        tracking_ = -1;
        lastUpTime_ = e.time;
        if (++taps_ >= numberOfTapsRequired) {
            taps_ = 0;
            end(e.position);
        }
        return;
    case P::Cancel:
        if (e.id == tracking_) failAndReset();
        return;
    }
}

void TapGestureRecognizer::advance(double now) {
    if (tracking_ >= 0) {
        if (now - downTime_ + kTimeEpsilon >= thresholdSeconds) failAndReset();  // held too long
    } else if (taps_ > 0 && now - lastUpTime_ + kTimeEpsilon >= sequentialTapThresholdSeconds) {
        failAndReset();  // the next tap did not come in time
    }
}

}  // namespace engine
