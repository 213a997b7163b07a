#pragma once
#include <string>

#include "app/character/AdvInputType.h"
#include "app/frame/MonoSington.h"

namespace pibo {

// Turns touches and shakes into one input kind for the body-reaction controller, and counts
// touches on Pibo for the backend's touch report.
class TouchManager : public MonoSington<TouchManager> {
public:
    bool enable = true;             // the next touch on Pibo opens a report window
    int interval = 0;               // seconds counted in the open window
    int touchNum = 1;               // touches in the open window
    std::string temName = "empty";  // the body part touched last (the report's bodyId)

    // Hands an input kind to the body-reaction controller.
    void advancedInput(AdvInputType type);
    // A recognised single tap: counts touches on Pibo's body and reacts to them.
    void GetTouch();

private:
    engine::FrameTask ReportIE();
};

}  // namespace pibo
