#pragma once

#include "app/frame/Provided.h"

namespace pibo {

// The idle-interaction clock as the other subsystems drive it (implemented by the routine's
// idle manager).
class IdleClock : public Provided<IdleClock> {
public:
    // Re-arms the clock after `delay` seconds.
    virtual void askToInvokeWaitInteract(int delay) = 0;
    virtual void cancelWaitInteractFun() = 0;
    virtual void askToSetBlock(bool b) = 0;

protected:
    ~IdleClock() = default;
};

}  // namespace pibo
