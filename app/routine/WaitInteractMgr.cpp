#include "app/routine/WaitInteractMgr.h"

#include "app/frame/GlobalConfig.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {
const char* kTimer = "waitInteract";
}

void WaitInteractMgr::askToInvokeWaitInteract(int delay) {
    if (GlobalConfig::Instance()->gameState() == GameState::NORMAL) invokeWaitInteractFun(delay);
}

void WaitInteractMgr::invokeWaitInteractFun(int delay) {
    if (block) return;
    cancelInvoke(kTimer);
    invoke(kTimer, delay, [this] { waitInteract(); });
}

void WaitInteractMgr::cancelWaitInteractFun() {
    // The request delay that follows a shot belongs to the interaction controller; none runs yet.
    cancelInvoke(kTimer);
}

void WaitInteractMgr::askToSetBlock(bool b) {
    if (GlobalConfig::Instance()->gameState() == GameState::NORMAL) block = b;
}

void WaitInteractMgr::waitInteract() {
    // The request and its dispatch belong to the interaction controller, not in the app yet.
    engine::Log::error("WaitInteractMgr>>> idle interaction is due but there is no interaction controller yet");
}

void WaitInteractMgr::interact(const nlohmann::ordered_json& reply) {
    // The activities the reply names belong to the interaction controller, not in the app yet.
    engine::Log::error("WaitInteractMgr>>> interaction ", reply.dump(), " is due but there is no interaction controller yet");
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::WaitInteractMgr)
