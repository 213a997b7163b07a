#pragma once
#include "engine/core/Component.h"
#include "engine/tween/Tween.h"

namespace pibo {

// One ball of the ball game: its flight and how much of Pibo's throw motion was still to run when
// it left the hand, so that a catch can wait for the motion before the next throw.
class BallCtrl : public engine::Component {
public:
    engine::Tween jumpSeq;                 // the flight
    double playerMotionRemainingTime = 0;  // seconds of the throw motion left at the launch

    // Marks the launch on the engine clock.
    void launched(engine::Tween flight, double remaining);
    // The throw motion's time still to run now; 0 once it is over (or before the launch).
    double getAnimRemainingTime() const;
    // Stops the flight where the ball is.
    void kill();

private:
    double launchedAt_ = -1;
};

}  // namespace pibo
