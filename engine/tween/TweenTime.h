#pragma once
#include <cmath>
#include <cstdint>

#include "engine/tween/TweenRecord.h"

namespace engine::detail {

inline int effectiveLoops(const TweenHot& h) { return h.loops <= 0 ? 1 : h.loops; }

// Loop index of an unrolled position: a position exactly at k*d ends loop k-1.
inline int64_t loopOf(double p, double d) {
    if (p <= 0) return 0;
    return int64_t(std::ceil(p / d)) - 1;
}

}  // namespace engine::detail
