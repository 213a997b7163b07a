/*
 * Drives the coin widget: it writes the balance into a label, moves or hides the widget, and opens
 * an explanation panel when the frame is clicked. The panel is built from its template on first
 * use, then kept and only switched on and off. Showing and hiding mirror each other across the
 * popup layer, the idle clock and the game state, so a step added to one needs its counterpart in
 * the other.
 */
#include "app/growth/PlayerPCoinCtrl.h"

#include "app/frame/GlobalConfig.h"
#include "app/frame/IdleClock.h"
#include "app/frame/PopupManager.h"
#include "app/growth/DecimalText.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/Resources.h"
#include "engine/log/Log.h"
#include "engine/ui/Button.h"

namespace pibo {

void PlayerPCoinCtrl::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("view", view)("pCoinDesFB", pCoinDesFB);
}

void PlayerPCoinCtrl::start() {
    auto v = view.lock();
    auto* frame = v ? v->find("frame") : nullptr;
    if (!frame) {
        engine::Log::error("PlayerPCoinCtrl>>> no frame on the coin widget");
        return;
    }
    auto* btn = frame->getComponent<engine::Button>();
    // A button is added only if the frame has none, so one set up in the scene keeps its own
    // settings.
    if (!btn) btn = frame->addComponent<engine::Button>();
    // The listener belongs to the button, so it holds the controller weakly and does nothing once
    // that is gone.
    std::weak_ptr<Component> self = weak();
    btn->onClick.addListener([self] {
        if (auto s = self.lock()) static_cast<PlayerPCoinCtrl*>(s.get())->showDescription();
    });
}

// Looked up afresh on each call; null when the view has gone, or has no "Text" object or no text
// component on it.
engine::Text* PlayerPCoinCtrl::numTxt() {
    auto v = view.lock();
    auto* o = v ? v->find("Text") : nullptr;
    return o ? o->getComponent<engine::Text>() : nullptr;
}

void PlayerPCoinCtrl::updateNum(float num) {
    if (auto* t = numTxt())
        t->setText(DecimalText::of(num));
    else
        engine::Log::error("PlayerPCoinCtrl>>> no coin label under the widget");
}

void PlayerPCoinCtrl::setPosX(float x) {
    auto& p = gameObject()->transform.localPosition;
    p = {x, p.y, 0};
}

void PlayerPCoinCtrl::showUI(bool b) {
    if (auto* v = engine::alive(view)) v->setActive(b);
}

void PlayerPCoinCtrl::showDescription() {
    auto* panel = engine::alive(pCoinDesUI);
    if (!panel) {
        auto* canvas = engine::Engine::current().scenes().find("MainCanvas");
        auto made = engine::Engine::current().resources().instantiate(pCoinDesFB, canvas);
        if (!made) {
            engine::Log::error("PlayerPCoinCtrl>>> no template ", pCoinDesFB);
            return;
        }
        made->transform.localPosition = {};
        pCoinDesUI = made;
        panel = made.get();
        // The close button is found by position: it must stay the third child of the template. Its
        // listener is attached only when the panel is created, so reopening does not stack up
        // listeners.
        if (auto* close = panel->child(2)) {
            auto* btn = close->getComponent<engine::Button>();
            if (!btn) btn = close->addComponent<engine::Button>();
            std::weak_ptr<Component> self = weak();
            btn->onClick.addListener([self] {
                if (auto s = self.lock()) static_cast<PlayerPCoinCtrl*>(s.get())->hideDescription();
            });
        }
    }
    panel->setActive(true);
    if (auto* popup = PopupManager::Instance()) popup->AddUIInPopup(panel);
    if (auto* wait = IdleClock::Current()) {
        wait->askToSetBlock(true);
        wait->cancelWaitInteractFun();
    }
    GlobalConfig::Instance()->changeGameState(GameState::WAKEUP);
}

// Without a live panel this returns before touching the popup layer, idle clock or game state.
void PlayerPCoinCtrl::hideDescription() {
    auto* panel = engine::alive(pCoinDesUI);
    if (!panel) return;
    if (auto* popup = PopupManager::Instance()) popup->RemoveUIInPopup(panel, false);
    panel->setActive(false);
    GlobalConfig::Instance()->changeGameState(GameState::NORMAL);
    // The block is lifted before the idle wait is asked for again.
    if (auto* wait = IdleClock::Current()) {
        wait->askToSetBlock(false);
        wait->askToInvokeWaitInteract(0);
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::PlayerPCoinCtrl)
ENGINE_HANDLER(pibo::PlayerPCoinCtrl, showDescription)
ENGINE_HANDLER(pibo::PlayerPCoinCtrl, hideDescription)
