/*
 * Sells roaming energy for coins, one for one, in amounts the plus and minus clicks set. A
 * purchase runs in two backend steps: onExchangeBtnClick pays the coins, and only the payment's
 * success callback calls grantEnergy to write the energy. Each request is paired with a
 * reopenAfterFailure task that shares a flag with the success callback and gives the exchange
 * button back if the flag is still false. The player record is shared with the rest of the app and
 * may be absent, so it is fetched again in each callback rather than kept.
 */
#include "app/growth/ExchangeEPPanel.h"

#include <algorithm>

#include "app/growth/DecimalText.h"
#include "app/growth/EPPanel.h"
#include "app/growth/PlayerInfo.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"

namespace pibo {

namespace {

// A null pointer or text that is not a number counts as 0, so a damaged balance can buy nothing.
float playerValue(const std::string* text) {
    auto v = text ? engine::lenientNumber(engine::Json(*text)) : std::nullopt;
    return v ? static_cast<float>(*v) : 0;
}

PlayerData* data() {
    auto* info = PlayerInfo::Instance();
    return info ? info->playerData() : nullptr;
}

void setInteractable(const std::weak_ptr<engine::Button>& b, bool on) {
    if (auto* btn = engine::alive(b)) btn->setInteractable(on);
}

}  // namespace

ExchangeEPPanel* ExchangeEPPanel::Find() {
    auto* o = engine::Engine::current().scenes().find("CharacterPrefab/Canvas/ExchangeEPPanel");
    return o ? o->getComponent<ExchangeEPPanel>() : nullptr;
}

void ExchangeEPPanel::serialize(engine::FieldBinder& b) {
    b("pCoin", pCoin)("quantityDesc", quantityDesc)("returnBtn", returnBtn)("exchangeBtn", exchangeBtn);
    b("tipObj", tipObj)("promptView", promptView)("promptText", promptText)("getpcoinView", getpcoinView);
}

void ExchangeEPPanel::start() {
    updateQuantity();
    epPanel();
}

// The handle is looked up once and then reused; when the other panel has been destroyed the weak
// handle is dead and the search runs again. Null is possible, so callers check.
EPPanel* ExchangeEPPanel::epPanel() {
    if (auto* p = engine::alive(epPanel_)) return static_cast<EPPanel*>(p);
    EPPanel* found = EPPanel::Find();
    if (found) epPanel_ = found->weak();
    return found;
}

std::string ExchangeEPPanel::quantityText(float q) {
    return DecimalText::of(q) + " P币兑换 " + DecimalText::of(q) + " EP";
}

void ExchangeEPPanel::updateQuantity() {
    if (auto* t = engine::alive(quantityDesc)) t->setText(quantityText(quantity));
}

void ExchangeEPPanel::show() {
    gameObject()->setActive(true);
    updateQuantity();
    auto* d = data();
    if (auto* t = engine::alive(pCoin); t && d) t->setText(d->pcoin);
    // The way out is open only while there is energy left; with no player record it stays shut as
    // well.
    setInteractable(returnBtn, d && playerValue(&d->ep) > 0);
}

void ExchangeEPPanel::hide() { gameObject()->setActive(false); }

void ExchangeEPPanel::onIncreaBtnClick() {
    // The test comes before the step: 90 becomes 100, and 100 stays.
    if (quantity < 100) quantity += 10;
    updateQuantity();
}

void ExchangeEPPanel::onDecreaBtnClick() {
    if (quantity > 10) quantity -= 10;
    updateQuantity();
}

void ExchangeEPPanel::onExchangeBtnClick() {
    auto* info = PlayerInfo::Instance();
    auto* d = data();
    if (!info || !d) return;
    // An equal balance is enough: 30 coins buy 30, while 29 bring up the prompt and nothing is
    // sent.
    if (playerValue(&d->pcoin) < quantity) {
        showPrompt("P币不足！");
        return;
    }
    // Disabled before the request starts, so a second click cannot pay twice while the first is
    // under way.
    setInteractable(exchangeBtn, false);
    // The amount is copied because the plus and minus buttons still work during the request; the
    // energy granted must match the coins paid.
    const float q = quantity;
    std::weak_ptr<Component> self = weak();
    auto paid = std::make_shared<bool>(false);
    // The energy is granted only once the coins are paid; both run on the player record, so
    // leaving the panel in between loses neither.
    auto change = info->actPcoin(static_cast<int>(-q), 0, [self, q, paid] {
        *paid = true;
        // The panel may be gone by now, which costs only the label update; the grant below does
        // not need it.
        auto* me = alive(self);
        if (me)
            if (auto* t = engine::alive(me->pCoin); t && data()) t->setText(data()->pcoin);
        grantEnergy(self, q);
    });
    startTask(reopenAfterFailure(change, paid, "the coin change failed", "兑换失败！"));
}

// Turns the weak handle back into the panel, or null once it is freed or marked destroyed. The
// cast is valid because only handles made by this class's weak() are passed in.
ExchangeEPPanel* ExchangeEPPanel::alive(const std::weak_ptr<Component>& self) {
    auto s = self.lock();
    return s && !s->isDestroyed() ? static_cast<ExchangeEPPanel*>(s.get()) : nullptr;
}

void ExchangeEPPanel::grantEnergy(const std::weak_ptr<Component>& self, float q) {
    auto* info = PlayerInfo::Instance();
    auto* d = data();
    if (!info || !d) return;
    // Energy is capped at 100: 45 with 30 bought gives 75, and 95 with 10 bought gives 100.
    const float ep = std::min(playerValue(&d->ep) + q, 100.0f);
    auto written = std::make_shared<bool>(false);
    auto write = info->actPointV2(-1, -1, -1, -1, ep, -1, [self, written] {
        *written = true;
        auto* me = alive(self);
        if (!me) return;
        setInteractable(me->returnBtn, true);
        setInteractable(me->exchangeBtn, true);
        if (auto* panel = me->epPanel(); panel && data()) panel->updateView(*data());
        me->showPrompt("兑换成功！");
    });
    // The watcher is a task of the panel, so it is started only if the panel still exists; the
    // write itself goes on either way.
    if (auto* me = alive(self)) me->startTask(me->reopenAfterFailure(write, written, "the energy write failed", ""));
}

// A request that never completes would leave the exchange disabled for good, and with no energy
// the return button too: the child could not leave the panel. The exchange may be tried again.
engine::FrameTask ExchangeEPPanel::reopenAfterFailure(engine::TaskHandle request, std::shared_ptr<bool> done,
                                                      std::string what, std::string prompt) {
    co_await engine::waitTask(request);
    // The success callback sets the flag, so a request that has ended with it still false has
    // failed.
    if (*done) co_return;
    engine::Log::error("onExchangeBtnClick>>> ", what);
    setInteractable(exchangeBtn, true);
    if (!prompt.empty()) showPrompt(prompt);
}

void ExchangeEPPanel::showPrompt(const std::string& text) {
    if (auto* t = engine::alive(promptText)) t->setText(text);
    if (auto* v = engine::alive(promptView)) v->setActive(true);
}

void ExchangeEPPanel::onPromptOkBtnClick() {
    if (auto* v = engine::alive(promptView)) v->setActive(false);
    // The prompt serves failures and successes alike. The hint to leave follows only when the
    // return button can be pressed.
    auto* btn = engine::alive(returnBtn);
    if (!btn || !btn->interactable()) return;
    auto* group = btn->gameObject()->getComponent<engine::CanvasGroup>();
    if (!group) return;
    // A blink from an earlier prompt is ended first, or two tweens would drive the same alpha.
    stopBlink();
    if (auto* tip = engine::alive(tipObj)) tip->setActive(true);
    std::weak_ptr<engine::GameObject> tip = tipObj;
    group->setAlpha(1);
    // Ten fades of half a second, back and forth, draw the eye to the return button, and the tip
    // disappears with the last one.
    blink_ = engine::tweens()
                 .value(group, 1.0f, 0.0f, 0.5, [](engine::CanvasGroup& g, float a) { g.setAlpha(a); })
                 .setLoops(10, engine::LoopType::Yoyo)
                 .onComplete([tip] {
                     if (auto* t = engine::alive(tip)) t->setActive(false);
                 });
}

void ExchangeEPPanel::stopBlink() {
    blink_.kill();
    // A tween killed halfway leaves the button partly transparent, so full opacity is put back
    // here, and the tip is hidden without waiting for the completion callback.
    if (auto* btn = engine::alive(returnBtn))
        if (auto* group = btn->gameObject()->getComponent<engine::CanvasGroup>()) group->setAlpha(1);
    if (auto* tip = engine::alive(tipObj)) tip->setActive(false);
}

void ExchangeEPPanel::onGetpcoinBtnClick() {
    if (auto* v = engine::alive(getpcoinView)) v->setActive(true);
}

void ExchangeEPPanel::onGetpcoinCloseBtnClick() {
    if (auto* v = engine::alive(getpcoinView)) v->setActive(false);
}

void ExchangeEPPanel::onGetpcoinAppBtnClick() { ReturnToApp::Instance()->jumpMain(2); }

void ExchangeEPPanel::onReturnBtnClick() {
    hide();
    stopBlink();
    // The energy panel is set running again only on this way out; hide() alone does not do it.
    if (auto* panel = epPanel()) panel->setRunning(true);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::ExchangeEPPanel)
ENGINE_HANDLER(pibo::ExchangeEPPanel, onIncreaBtnClick)
ENGINE_HANDLER(pibo::ExchangeEPPanel, onDecreaBtnClick)
ENGINE_HANDLER(pibo::ExchangeEPPanel, onExchangeBtnClick)
ENGINE_HANDLER(pibo::ExchangeEPPanel, onPromptOkBtnClick)
ENGINE_HANDLER(pibo::ExchangeEPPanel, onGetpcoinBtnClick)
ENGINE_HANDLER(pibo::ExchangeEPPanel, onGetpcoinCloseBtnClick)
ENGINE_HANDLER(pibo::ExchangeEPPanel, onGetpcoinAppBtnClick)
ENGINE_HANDLER(pibo::ExchangeEPPanel, onReturnBtnClick)
