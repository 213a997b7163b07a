/*
 * Picks random points in a rectangle; an empty or reversed range gives its lower bound instead of
 * reaching the distribution.
 */
#include "app/conversation/QuesAreaInfo.h"

#include <random>

namespace pibo {

namespace {
float between(float lo, float hi) {
    static std::mt19937 rng{std::random_device{}()};
    if (!(hi > lo)) return lo;
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}
}  // namespace

engine::Vec3 QuesAreaInfo::getPos() const { return {between(minX, maxX), between(minY, maxY), -4.0f}; }

}  // namespace pibo
