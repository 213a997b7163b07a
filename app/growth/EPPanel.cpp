/*
 * Drains the roaming energy on a timer and shows what is left. update() adds up frame time while
 * running is set, and drain() sends the lowered value through PlayerInfo. The callback then
 * redraws the bar from the record, or first ends the roaming when nothing is left.
 */
#include "app/growth/EPPanel.h"

#include <algorithm>

#include "app/character/PlayerMoveController.h"
#include "app/growth/EPDepletingCtrl.h"
#include "app/growth/PlayerInfo.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

EPPanel* EPPanel::Find() {
    auto* o = engine::Engine::current().scenes().find("CharacterPrefab/Canvas/EPPanel");
    return o ? o->getComponent<EPPanel>() : nullptr;
}

void EPPanel::serialize(engine::FieldBinder& b) { b("ep", ep); }

void EPPanel::start() {
    running = true;
    valid = true;
    if (auto* info = PlayerInfo::Instance(); info && info->playerData()) updateView(*info->playerData());
}

void EPPanel::update() {
    if (!running) return;
    updateInterval += static_cast<float>(engine::Engine::current().deltaTime());
    if (updateInterval >= kTickSeconds) drain();
}

void EPPanel::drain() {
    // Reset before the checks, so a missing record means another full interval of waiting, not a
    // retry on the next frame.
    updateInterval = 0;
    auto* info = PlayerInfo::Instance();
    auto* data = info ? info->playerData() : nullptr;
    if (!data) return;
    auto now = engine::lenientNumber(engine::Json(data->ep));
    // 100 becomes about 99.72. At this rate a full bar lasts 360 ticks, about half an hour.
    float next = static_cast<float>(now.value_or(0)) - kDrainPerTick;
    // The other arguments below are passed as -1, so a result of exactly -1 is sent as 0 to stay
    // distinct from them.
    if (next == -1) next = 0;
    std::weak_ptr<Component> self = weak();
    // The panel may be destroyed before the answer comes; the locked reference also keeps it alive
    // while the callback runs.
    info->actPointV2(-1, -1, -1, -1, next, -1, [self, next] {
        auto s = self.lock();
        if (!s || s->isDestroyed()) return;
        auto* me = static_cast<EPPanel*>(s.get());
        if (next <= 0 && me->valid) {
            me->setRunning(false);
            engine::Log::log("EPPanel>>> the roaming energy is used up");
            if (auto* mover = PlayerMoveController::Instance()) mover->ToHome();
            if (auto* notice = EPDepletingCtrl::Find()) notice->show();
        }
        auto* player = PlayerInfo::Instance();
        if (player && player->playerData()) me->updateView(*player->playerData());
    });
}

void EPPanel::updateView(const PlayerData& data) {
    auto* bar = engine::alive(ep);
    auto value = engine::lenientNumber(engine::Json(data.ep));
    if (bar && value) bar->setValue(std::min(static_cast<float>(*value) / 100.0f, 1.0f));
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::EPPanel)
