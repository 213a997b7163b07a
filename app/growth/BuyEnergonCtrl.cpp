/*
 * Runs the panel where the child buys energy. The open button creates the view on first use, moves
 * it to the popup layer and holds the idle clock; closing puts it back, hides it and lets the
 * clock go on. Buying sends the typed amount in a task and shows a result bar, and on success the
 * balances are fetched again. Objects are held weakly and looked up again after each wait, because
 * the view can disappear while a request or tween is running.
 */
#include "app/growth/BuyEnergonCtrl.h"

#include "app/frame/BackendApi.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/IdleClock.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "app/frame/UrlData.h"
#include "app/growth/EnergonCtrl.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/PlayerPCoinCtrl.h"
#include "app/growth/UserFirstInfo.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/Resources.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/TweenWait.h"
#include "engine/ui/CanvasGroup.h"

namespace pibo {

namespace {

// Gives an empty reference when the root, the object or the component is missing, so callers need
// no checks of their own between the steps.
template <class T>
std::weak_ptr<T> componentAt(engine::GameObject* root, const char* path) {
    auto* o = root ? root->find(path) : nullptr;
    auto* c = o ? o->getComponent<T>() : nullptr;
    return c ? std::static_pointer_cast<T>(c->shared_from_this()) : std::weak_ptr<T>();
}

// The method is a template argument, so one helper serves the three buttons. It adds a listener
// without removing old ones: call it once per button, or a tap runs the method twice. The lock
// keeps the component alive for the length of the call.
template <void (BuyEnergonCtrl::*M)()>
void bind(const std::weak_ptr<engine::Button>& btn, BuyEnergonCtrl* self) {
    auto* b = engine::alive(btn);
    if (!b) return;
    std::weak_ptr<engine::Component> me = self->weak();
    b->onClick.addListener([me] {
        if (auto s = me.lock()) (static_cast<BuyEnergonCtrl*>(s.get())->*M)();
    });
}

}  // namespace

void BuyEnergonCtrl::serialize(engine::FieldBinder& b) {
    b("openBtn", openBtn)("ViewFB", ViewFB)("PopBarFB", PopBarFB);
}

void BuyEnergonCtrl::start() { bind<&BuyEnergonCtrl::onOpenBtnClick>(openBtn, this); }

bool BuyEnergonCtrl::makeView() {
    // A live view is reused as it is, which also keeps its buttons from being bound a second time.
    if (engine::alive(view)) return true;
    auto* canvas = engine::Engine::current().scenes().find("MainCanvas");
    auto made = engine::Engine::current().resources().instantiate(ViewFB, canvas);
    if (!made) {
        engine::Log::error("BuyEnergonCtrl>>> no template ", ViewFB);
        return false;
    }
    view = made;
    // Without "content" the lookups below give empty references and bind skips them; the view
    // still counts as made.
    auto* c = made->find("content");
    content = engine::weakRef(c);
    closeBtn = componentAt<engine::Button>(c, "closeBtn");
    buyBtn = componentAt<engine::Button>(c, "buyBtn");
    numInput = componentAt<engine::InputField>(c, "InputField");
    bind<&BuyEnergonCtrl::onCloseBtnClick>(closeBtn, this);
    bind<&BuyEnergonCtrl::onBuyBtnClick>(buyBtn, this);
    return true;
}

void BuyEnergonCtrl::onOpenBtnClick() {
    if (!makeView()) return;
    auto* v = engine::alive(view);
    v->setActive(true);
    // Must come before the move below: the popup manager records the panel's local position at
    // this point, and the new position is meant for the popup canvas.
    if (auto* popup = PopupManager::Instance()) popup->AddUIInPopup(v);
    v->transform.localPosition = {0, -750, 0};
    if (auto* c = engine::alive(content))
        if (auto* group = c->getComponent<engine::CanvasGroup>()) {
            // Set to 0 at once, so the content does not flash at full strength before the tween's
            // first step.
            group->setAlpha(0);
            engine::tweens().value(group, 0.0f, 1.0f, 1.0, [](engine::CanvasGroup& g, float a) { g.setAlpha(a); });
        }
    if (auto* wait = IdleClock::Current()) {
        // Keeps the idle prompt away while the panel is open; onCloseBtnClick undoes it.
        wait->askToSetBlock(true);
        wait->cancelWaitInteractFun();
    }
}

void BuyEnergonCtrl::onCloseBtnClick() {
    auto* v = engine::alive(view);
    if (!v) return;
    // True makes the popup manager forget the panel, not destroy it. The hidden view stays alive
    // for the next opening, which records it anew.
    if (auto* popup = PopupManager::Instance()) popup->RemoveUIInPopup(v, true);
    v->setActive(false);
    if (auto* wait = IdleClock::Current()) {
        wait->askToSetBlock(false);
        wait->askToInvokeWaitInteract(0);
    }
}

void BuyEnergonCtrl::onBuyBtnClick() {
    auto* btn = engine::alive(buyBtn);
    if (!btn) return;
    // Stays off until the reply is in, so that a double tap does not send two purchases.
    btn->setInteractable(false);
    auto* input = engine::alive(numInput);
    // The text is read now and handed over by value, so typing during the request does not change
    // the amount. A missing field sends "".
    startTask(reqBuyIE(input ? input->text() : std::string()));
}

engine::FrameTask BuyEnergonCtrl::reqBuyIE(std::string num) {
    engine::Log::log("reqBuy>>>");
    auto* info = PlayerInfo::Instance();
    const std::string url = SoDataManager::Url(NewUrlKey::BuyPower);
    const std::string token = info && info->playerData() ? info->playerData()->token : std::string();
    auto req = BackendApi::Post(url, {{"token", token}, {"num", num}});
    co_await engine::waitFor(req);
    // Comes before the outcome is examined, so the button works again after success, refusal and
    // failure alike.
    if (auto* btn = engine::alive(buyBtn)) btn->setInteractable(true);
    if (req->isTransportError() || req->isHttpError()) {
        // Not a reply at all: the child may try again, and is told that this one failed.
        engine::Log::error("reqBuy>>> ", req->error());
        showResultBar(false);
        co_return;
    }
    // A reply that arrived can still be a refusal; it shows the failure text and leaves the
    // balances alone.
    auto reply = BackendReply::parse(req->text());
    showResultBar(reply.ok());
    if (!reply.ok()) co_return;
    // The purchase reply is not used for the balances: they are requested anew and drawn when that
    // answer arrives. The callback looks the instance up again, as it may be gone by then.
    if (auto* first = UserFirstInfo::Instance())
        first->reqData(token, [] {
            if (auto* balances = UserFirstInfo::Instance()) balances->showBalances();
        });
    if (auto* music = MusicManeger::Instance()) music->PlayOneShot(17, 1);
    // The types are checked before reading, since get would throw on a wrong one. {"isWel": 1,
    // "WelMsg": "Hi"} shows "Hi"; with "1" as text, nothing is shown.
    if (reply.data.is_object()) {
        auto wel = reply.data.find("isWel");
        auto msg = reply.data.find("WelMsg");
        if (wel != reply.data.end() && wel->is_number_integer() && wel->get<int>() == 1 && msg != reply.data.end() &&
            msg->is_string())
            if (auto* popup = PopupManager::Instance()) popup->ToastMsg(msg->get<std::string>());
    }
}

// Hangs the bar under the view, so it needs a live view. Both texts are set, whatever the
// template's state, so one shows and the other does not.
void BuyEnergonCtrl::showResultBar(bool success) {
    auto* v = engine::alive(view);
    if (!v) return;
    auto bar = engine::Engine::current().resources().instantiate(PopBarFB, v);
    if (!bar) {
        engine::Log::error("BuyEnergonCtrl>>> no template ", PopBarFB);
        return;
    }
    bar->transform.localPosition = {0, 237, 0};
    if (auto* s = bar->find("suc_txt")) s->setActive(success);
    if (auto* f = bar->find("fail_txt")) f->setActive(!success);
    startTask(resultBarIE(bar));
}

// The bar rises, fades and goes.
engine::FrameTask BuyEnergonCtrl::resultBarIE(std::weak_ptr<engine::GameObject> barRef) {
    // The bar must still be alive when the task begins, as it is dereferenced here. It climbs 500
    // units, from 237 to 737.
    auto rise = engine::tweens().moveLocalY(*engine::alive(barRef), 737, 1.0);
    // A false result ends the task here, without the fade or the destroy below.
    if (!co_await engine::tweenDone(rise)) co_return;
    auto* bar = engine::alive(barRef);
    auto* group = bar ? bar->getComponent<engine::CanvasGroup>() : nullptr;
    // The fade starts from the current alpha, so a half-transparent bar does not jump. A bar
    // without a CanvasGroup skips it and is destroyed right after the rise.
    if (group) {
        auto fade = engine::tweens().value(group, group->alpha(), 0.0f, 0.5,
                                           [](engine::CanvasGroup& g, float a) { g.setAlpha(a); });
        if (!co_await engine::tweenDone(fade)) co_return;
    }
    if (auto* b = engine::alive(barRef)) b->destroy();
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::BuyEnergonCtrl)
ENGINE_HANDLER(pibo::BuyEnergonCtrl, onOpenBtnClick)
ENGINE_HANDLER(pibo::BuyEnergonCtrl, onCloseBtnClick)
ENGINE_HANDLER(pibo::BuyEnergonCtrl, onBuyBtnClick)
