/*
 * Shows and hides the notice object and, on its button, swaps it for the exchange panel. The
 * notice hides first, so it closes even when no exchange panel is found. EPPanel reaches it
 * through Find() when the energy runs out.
 */
#include "app/growth/EPDepletingCtrl.h"

#include "app/growth/ExchangeEPPanel.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"

namespace pibo {

EPDepletingCtrl* EPDepletingCtrl::Find() {
    auto* o = engine::Engine::current().scenes().find("CharacterPrefab/Canvas/EPDepletingView");
    return o ? o->getComponent<EPDepletingCtrl>() : nullptr;
}

void EPDepletingCtrl::show() { gameObject()->setActive(true); }
void EPDepletingCtrl::hide() { gameObject()->setActive(false); }

void EPDepletingCtrl::onBtnClick() {
    hide();
    if (auto* panel = ExchangeEPPanel::Find()) panel->show();
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::EPDepletingCtrl)
ENGINE_HANDLER(pibo::EPDepletingCtrl, onBtnClick)
