/*
 * Queues whole touches ahead of time: each call works out its events' clock times and returns the
 * last, which can serve as the base for the next call.
 */
#include "engine/input/SimulatedFinger.h"

#include <algorithm>

#include "engine/input/InputSystem.h"

namespace engine {

double SimulatedFinger::tap(Vec2 at, double time, double hold) {
    input_.queue({PointerEvent::Phase::Down, id_, at, time});
    input_.queue({PointerEvent::Phase::Up, id_, at, time + hold});
    return time + hold;
}

double SimulatedFinger::taps(Vec2 at, int count, double time, double hold, double gap) {
    double t = time;
    // With the defaults and `time` 1.0, three taps go down at 1.0, 1.15 and 1.3, and 1.35 is
    // returned. A count of zero returns `time`.
    for (int i = 0; i < count; ++i) t = tap(at, i == 0 ? t : t + gap, hold);
    return t;
}

double SimulatedFinger::stroke(Vec2 from, Vec2 to, double time, double seconds, int steps) {
    // Keeps the division below from dividing by zero.
    steps = std::max(1, steps);
    input_.queue({PointerEvent::Phase::Down, id_, from, time});
    for (int i = 1; i <= steps; ++i) {
        const float f = float(i) / float(steps);
        const Vec2 p{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
        input_.queue({PointerEvent::Phase::Move, id_, p, time + seconds * f});
    }
    input_.queue({PointerEvent::Phase::Up, id_, to, time + seconds});
    return time + seconds;
}

}  // namespace engine
