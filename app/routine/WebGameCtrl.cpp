/*
 * Asks the child whether to play, loads the game's page unseen, takes a coin and only then shows
 * the page. work opens the dialog; onYesClick starts the load, whose result leads to spendCoin or
 * onCoinRefused, and a paid coin leads through onCoinSpent to startGame. A refusal leaves the
 * dialog open for another try, while onNoClick and onCloseClick end the interaction and arm the
 * idle timer again. Replies arrive later, so callbacks hold the object weakly and each new attempt
 * first drops the coin tasks and the view of the one before.
 */
#include "app/routine/WebGameCtrl.h"

#include "app/frame/LineSpeaker.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/UIMgr.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/PlayerPCoinCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "app/routine/WebPageOpener.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/web/WebViewObject.h"

namespace pibo {

using engine::GameObject;

namespace {
constexpr int kCoinSound = 21;

// A missing object or label is passed over, so callers can hand in the result of a find unchecked.
void setText(GameObject* o, const std::string& text) {
    if (!o) return;
    if (auto* t = o->getComponentInChildren<engine::Text>(true)) t->setText(text);
}

engine::Button* buttonAt(GameObject* root, const char* path) {
    GameObject* o = root ? root->find(path) : nullptr;
    return o ? o->getComponent<engine::Button>() : nullptr;
}
}  // namespace

void WebGameCtrl::serialize(engine::FieldBinder& b) { b("InquiryUIFB", InquiryUIFB)("UI", UI); }

void WebGameCtrl::start() { ensureInquiry(); }

GameObject* WebGameCtrl::ensureInquiry() {
    // One dialog is reused for every question. Only a weak reference is kept, so if the object was
    // destroyed the next call makes a new one.
    if (GameObject* d = engine::alive(inquiry)) return d;
    // Kept under this component's object, which draws nothing, while it is not in the popup layer.
    auto d = engine::instantiate(InquiryUIFB, gameObject());
    if (!d) {
        engine::Log::error("WebGameCtrl>>> no question dialog template");
        return nullptr;
    }
    d->setActive(false);
    inquiry = d;
    return d.get();
}

void WebGameCtrl::work(const Json& details) {
    // Stays true through the question, the load and the game, including after a refusal; only
    // onNoClick and onCloseClick clear it.
    running_ = true;
    const std::string condition =
        details.is_object() && details.contains("condition") ? engine::jsonText(details["condition"]) : "";
    if (condition == "4_2")
        gameName = "Pibo跳天梯";
    else if (condition == "4_3")
        gameName = "一笔画";
    url = details.is_object() && details.contains("url") ? engine::jsonText(details["url"]) : "";
    // For condition "4_2" this reads "玩Pibo跳天梯游戏吗？", both in the dialog and as the spoken line.
    const std::string ask = "玩" + gameName + "游戏吗？";
    if (GameObject* d = ensureInquiry()) {
        d->setActive(true);
        if (auto* pm = PopupManager::Instance()) pm->AddUIInPopup(d);
        if (auto* rt = d->getComponent<engine::RectTransform>()) rt->setAnchoredPosition({0, 340});
        setText(d->find("Text"), ask);
        // The dialog is reused, so a failure notice from an earlier question has to be hidden
        // again.
        if (GameObject* p = d->find("prompt")) p->setActive(false);
    }
    if (auto* ui = LineSpeaker::Current()) ui->PlayTuLinVoice(ask, VoiceMode::VoiceOnly);
}

void WebGameCtrl::onClose() {
    if (auto* wi = WaitInteractMgr::Instance()) wi->askToInvokeWaitInteract(0);
}

void WebGameCtrl::onYesClick() {
    GameObject* d = engine::alive(inquiry);
    // Disabled until the attempt is settled, so a second press cannot start a second coin change.
    // onCoinSpent and onCoinRefused both enable it again.
    if (engine::Button* yes = buttonAt(d, "btn_yes")) yes->setInteractable(false);
    // What is left of an earlier attempt goes first, so its watch cannot report a refusal into
    // this one.
    stopTask(coinTask);
    stopTask(coinWatch_);
    closeView();
    // The page loads unseen first: one that cannot be loaded costs no coin and shows no frame.
    std::weak_ptr<GameObject> self = gameObject()->weak();
    GameObject* ui = engine::alive(UI);
    GameObject* panel = ui ? ui->find("webgame") : nullptr;
    // The last argument keeps the view hidden; startGame reveals it after the coin is paid. The
    // callback looks the component up again because it may be gone by the time the page has
    // loaded.
    auto view = WebPageOpener::open(
        url, panel ? panel->find("rect") : nullptr,
        [self](bool ok) {
            GameObject* o = engine::alive(self);
            WebGameCtrl* c = o ? o->getComponent<WebGameCtrl>() : nullptr;
            if (!c) return;
            if (ok)
                c->spendCoin();
            else
                c->onCoinRefused("the page could not be loaded");
        },
        false);
    // Without a view no load result will come, so the refusal is made here to give the button
    // back.
    if (!view) {
        onCoinRefused("no web view");
        return;
    }
    webView = view->weak();
}

void WebGameCtrl::spendCoin() {
    // The coin change calls neither callback when no readable reply came; the watch below takes
    // that as a failure too, or the button would stay disabled.
    auto settled = std::make_shared<bool>(false);
    std::weak_ptr<GameObject> self = gameObject()->weak();
    auto ctrlOf = [self]() -> WebGameCtrl* {
        GameObject* o = engine::alive(self);
        return o ? o->getComponent<WebGameCtrl>() : nullptr;
    };
    // Both callbacks mark the change as settled before they look for the component, so the watch
    // stays quiet once a reply has been handled. The flag is shared because the callbacks and the
    // watch outlive this call.
    coinTask = PlayerInfo::Instance()->actPcoin(
        -1, 0,
        [ctrlOf, settled] {
            *settled = true;
            if (WebGameCtrl* c = ctrlOf()) c->onCoinSpent();
        },
        [ctrlOf, settled](const std::string& msg) {
            *settled = true;
            if (WebGameCtrl* c = ctrlOf()) c->onCoinRefused(msg);
        });
    coinWatch_ = startTask(watchCoinIE(coinTask, settled));
}

// Does nothing when no view is open, so every path that ends or restarts an attempt can call it.
void WebGameCtrl::closeView() {
    if (GameObject* v = engine::alive(webView)) engine::destroy(v);
    webView.reset();
}

engine::FrameTask WebGameCtrl::watchCoinIE(engine::TaskHandle coin, std::shared_ptr<bool> settled) {
    // The coin task has ended here. If neither callback ran, the flag is still false and the
    // attempt counts as refused.
    co_await engine::waitTask(coin);
    if (!*settled) onCoinRefused("no reply to the coin change");
}

void WebGameCtrl::onCoinSpent() {
    // Enabled before the dialog is hidden, because the same dialog serves the next question.
    if (engine::Button* yes = buttonAt(engine::alive(inquiry), "btn_yes")) yes->setInteractable(true);
    if (GameObject* dlg = engine::alive(inquiry)) {
        if (auto* pm = PopupManager::Instance()) pm->RemoveUIInPopup(dlg, false);
        dlg->setActive(false);
    }
    startGame();
    auto* pi = PlayerInfo::Instance();
    // The stored count is read leniently: a value that is no number is shown as 0.
    if (PlayerData* data = pi ? pi->playerData() : nullptr)
        if (auto* coins = PlayerPCoinCtrl::Instance())
            coins->updateNum(float(engine::lenientNumber(Json(data->pcoin)).value_or(0)));
    if (auto* mm = MusicManeger::Instance()) mm->PlayOneShot(kCoinSound, 1);
}

void WebGameCtrl::onCoinRefused(const std::string& msg) {
    engine::Log::error("WebGameCtrl>>> the coin was not spent: ", msg);
    // The page may have loaded already and be waiting unseen. It is dropped here, and another
    // press on yes loads it anew.
    closeView();
    GameObject* dlg = engine::alive(inquiry);
    if (engine::Button* yes = buttonAt(dlg, "btn_yes")) yes->setInteractable(true);
    if (GameObject* p = dlg ? dlg->find("prompt") : nullptr) p->setActive(true);
}

// Also serves while a load or a coin change is under way: the tasks and the hidden view are
// dropped before the dialog closes, so no late result opens a game the child declined.
void WebGameCtrl::onNoClick() {
    stopTask(coinTask);
    stopTask(coinWatch_);
    closeView();
    if (GameObject* d = engine::alive(inquiry)) {
        if (auto* pm = PopupManager::Instance()) pm->RemoveUIInPopup(d, false);
        d->setActive(false);
    }
    running_ = false;
    onClose();
}

// Hides only the notice. The question stays open and can still be answered.
void WebGameCtrl::onPromptCloseClick() {
    if (GameObject* d = engine::alive(inquiry))
        if (GameObject* p = d->find("prompt")) p->setActive(false);
}

void WebGameCtrl::onCloseClick() {
    running_ = false;
    stopGame();
    onClose();
}

void WebGameCtrl::startGame() {
    if (auto* hud = UIMgr::Instance()) hud->showUIForWaitInteract(false);
    GameObject* ui = engine::alive(UI);
    GameObject* state = ui ? ui->find("statedisplay") : nullptr;
    GameObject* panel = ui ? ui->find("webgame") : nullptr;
    if (state) {
        state->setActive(true);
        setText(state, "玩" + gameName + "中");
    }
    if (panel) panel->setActive(true);
    // Normally the view loaded before payment is revealed. If it has gone since, the page is
    // opened again, shown at once and without a callback, so this second load costs no further
    // coin.
    if (engine::WebViewObject* loaded = WebPageOpener::viewOf(webView))
        WebPageOpener::reveal(*loaded);
    else if (auto view = WebPageOpener::open(url, panel ? panel->find("rect") : nullptr))
        webView = view->weak();
    if (auto* mm = MusicManeger::Instance()) mm->toggleMusic(false);
}

// Undoes startGame: whatever that hides, shows or mutes has to be put back here.
void WebGameCtrl::stopGame() {
    if (auto* hud = UIMgr::Instance()) hud->showUIForWaitInteract(true);
    GameObject* ui = engine::alive(UI);
    if (GameObject* state = ui ? ui->find("statedisplay") : nullptr) state->setActive(false);
    if (GameObject* panel = ui ? ui->find("webgame") : nullptr) panel->setActive(false);
    closeView();
    if (auto* mm = MusicManeger::Instance()) mm->toggleMusic(true);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::WebGameCtrl)
ENGINE_HANDLER(pibo::WebGameCtrl, onYesClick)
ENGINE_HANDLER(pibo::WebGameCtrl, onNoClick)
ENGINE_HANDLER(pibo::WebGameCtrl, onPromptCloseClick)
ENGINE_HANDLER(pibo::WebGameCtrl, onCloseClick)
