/*
 * Keeps a ball's flight tween and derives the throw motion's remaining time from the engine clock.
 */
#include "app/routine/BallCtrl.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"

namespace pibo {

void BallCtrl::launched(engine::Tween flight, double remaining) {
    jumpSeq = std::move(flight);
    playerMotionRemainingTime = remaining;
    launchedAt_ = engine::Engine::current().time();
}

double BallCtrl::getAnimRemainingTime() const {
    if (launchedAt_ < 0) return 0;
    const double elapsed = engine::Engine::current().time() - launchedAt_;
    // With 1.2 s left at the launch and 0.5 s gone, 0.7 s remain; after 1.2 s the result stays 0.
    return std::max(0.0, playerMotionRemainingTime - elapsed);
}

void BallCtrl::kill() { jumpSeq.kill(); }

}  // namespace pibo

ENGINE_COMPONENT(pibo::BallCtrl)
