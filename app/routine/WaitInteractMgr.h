#pragma once
#include <nlohmann/json.hpp>
#include "app/frame/MonoSington.h"

namespace pibo {

// The idle-interaction timer: when the child leaves Pibo alone, the timer fires and the backend is
// asked what Pibo does next. Panels and activities block it while they need the child.
class WaitInteractMgr : public MonoSington<WaitInteractMgr> {
public:
    // While true, requests to arm the timer are ignored.
    bool block = false;

    // Arms the timer, but only outside voice mode.
    void askToInvokeWaitInteract(int delay);
    // Unless blocked, replaces any pending shot with one `delay` seconds from now.
    void invokeWaitInteractFun(int delay);
    // The timer's target.
    void waitInteract();
    // Drops a pending shot, in every game state.
    void cancelWaitInteractFun();
    // Sets the block flag, but only outside voice mode.
    void askToSetBlock(bool b);
    // Performs the interaction a backend reply names (voice-triggered interactions use it).
    void interact(const nlohmann::ordered_json& reply);
};

}  // namespace pibo
