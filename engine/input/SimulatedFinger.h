#pragma once
#include "engine/core/Math.h"

namespace engine {

class InputSystem;

// Queues the pointer events of a finger's touches: what a test or the player does instead of
// a real screen. Times are engine clock seconds; each call returns when its last event is.
class SimulatedFinger {
public:
    explicit SimulatedFinger(InputSystem& input, int pointerId = 0) : input_(input), id_(pointerId) {}

    // Down at `at` at clock `time`, up `hold` seconds later at the same place.
    double tap(Vec2 at, double time, double hold = 0.05);
    // `count` taps, each `gap` seconds after the previous release.
    double taps(Vec2 at, int count, double time, double hold = 0.05, double gap = 0.1);
    // Down, then a straight stroke to `to` over `seconds` in `steps` moves, up at the end.
    double stroke(Vec2 from, Vec2 to, double time, double seconds, int steps = 6);

private:
    InputSystem& input_;
    int id_;
};

}  // namespace engine
