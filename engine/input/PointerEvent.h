#pragma once
#include "engine/core/Math.h"

namespace engine {

// One step of a finger or the mouse: where (screen pixels, origin lower left, y up) and when
// (engine clock seconds). Pointers are told apart by `id`.
struct PointerEvent {
    enum class Phase { Down, Move, Up, Cancel };
    Phase phase = Phase::Down;
    int id = 0;
    Vec2 position;
    double time = 0;
};

}  // namespace engine
