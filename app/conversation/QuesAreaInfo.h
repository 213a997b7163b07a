#pragma once
#include "engine/core/Math.h"

namespace pibo {

// A spawn area of question stars, in the question container's local coordinates.
struct QuesAreaInfo {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;

    // A random spot of the area, at depth -4.
    engine::Vec3 getPos() const;
};

}  // namespace pibo
