#include "app/growth/ExpTimeMgr.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/frame/BackendApi.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/IdleClock.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "app/growth/GroupUIManager.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/PlayerPCoinCtrl.h"
#include "app/growth/SimplePlayerInfoCtrl.h"
#include "app/growth/UserFirstInfo.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

using engine::GameObject;

namespace {

std::weak_ptr<engine::Text> textAt(GameObject* o) {
    auto* t = o ? o->getComponent<engine::Text>() : nullptr;
    return t ? std::static_pointer_cast<engine::Text>(t->shared_from_this()) : std::weak_ptr<engine::Text>();
}

// The remaining seconds of a reply, or nothing when the reply does not say.
std::optional<double> remainingTime(const engine::HttpRequest& req) {
    if (!req.succeeded()) return std::nullopt;
    BackendReply reply = BackendReply::parse(req.text());
    if (!reply.data.is_object()) return std::nullopt;
    auto it = reply.data.find("exp_time");
    if (it == reply.data.end()) return std::nullopt;
    return engine::lenientNumber(*it);
}

void sound(int i) {
    if (auto* m = MusicManeger::Instance()) m->PlayEffectClip(i);
}

}  // namespace

void ExpTimeMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("subExp", subExp)("percent", percent);
}

void ExpTimeMgr::Init(std::function<void()> action) {
    if (isExping) {
        GetExpTimeFromServer(std::move(action));
        return;
    }
    gameObject()->destroy();
    engine::Log::log("体验期过了>>>>>");
    // The level and coin widgets take the room the countdown leaves.
    if (auto* level = SimplePlayerInfoCtrl::Instance()) level->setPosX(kLevelWidgetX);
    if (auto* coin = PlayerPCoinCtrl::Instance()) coin->setPosX(kCoinWidgetX);
}

void ExpTimeMgr::GetExpTimeFromServer(std::function<void()> action) { startTask(GetExpTimeIE(std::move(action))); }

engine::FrameTask ExpTimeMgr::GetExpTimeIE(std::function<void()> action) {
    std::string token;
    if (auto* info = PlayerInfo::Instance(); info && info->playerData()) token = info->playerData()->token;
    if (token.empty()) token = GlobalConfig::Instance()->GetToken();
    auto req = BackendApi::PostWithToken(SoDataManager::Url(NewUrlKey::UserGetUserFirst), token);
    co_await engine::waitFor(req);
    const std::string text = req->text();
    engine::Log::log("GetExpTimeFromServer>>>", text);
    if (text.find("-200") != std::string::npos) co_return;  // the start-up ends here
    findLabels();
    // A reply that does not say how much time is left says nothing about the period: it goes on
    // (the manager stays, feeding stays hidden) and the next start asks again.
    std::optional<double> t = remainingTime(*req);
    if (!t) {
        engine::Log::warning("GetExpTimeFromServer>>>no remaining time in the reply",
                             req->succeeded() ? "" : " (" + req->error() + ")", "; the period goes on");
    } else if (*t <= 0) {
        isExping = false;
        Init({});
        // The period ended in an earlier run whose level reset the backend never confirmed.
        if (GroupUIManager::levelResetPending()) backToLevelOne();
    } else {
        TimeCount(*t);
    }
    if (action) action();
}

void ExpTimeMgr::findLabels() {
    GameObject* sub = engine::alive(subExp);
    if (!sub) return;
    dayText = textAt(sub->find("day"));
    hourText = textAt(sub->find("hour"));
    minText = textAt(sub->find("min"));
    // The total sits beside the panel; while the panel is on the popup layer, under this object.
    GameObject* total = sub->parent() ? sub->parent()->find("ExpTimeText") : nullptr;
    if (!total) total = gameObject()->find("ExpTimeText");
    totalText = textAt(total);
}

void ExpTimeMgr::TimeCount(double time) {
    stopTask(countdown_);
    counting_ = true;
    countdown_ = startTask(TimeCountIE(time));
}

void ExpTimeMgr::onEnable() {
    // Hiding the object (the head-up display gives way to an activity) ends its tasks: the
    // countdown goes on from where the clock is now.
    if (!counting_ || countdown_.isRunning()) return;
    const double elapsed = std::floor(engine::Engine::current().time() - lastTickAt_);
    TimeCount(lastT_ - std::max(0.0, elapsed) + 1);
}

void ExpTimeMgr::show(double t) {
    t = std::max(t, 0.0);  // a start below one second ends at once; it never shows negative parts
    double d = std::floor(t / 3600 / 24);
    double h = d <= 0 ? std::floor(t / 3600) : std::floor(t / 3600 - 24 * d);
    double m = std::floor((t - 24 * 3600 * d - 3600 * h) / 60);
    auto s = [](double v) { return std::to_string(static_cast<long long>(v)); };
    if (auto* x = engine::alive(dayText)) x->setText(s(d));
    if (auto* x = engine::alive(hourText)) x->setText(s(h));
    if (auto* x = engine::alive(minText)) x->setText(s(m));
    if (auto* x = engine::alive(totalText)) x->setText(s(d) + ":" + s(h) + ":" + s(m));
}

engine::FrameTask ExpTimeMgr::TimeCountIE(double t) {
    for (;;) {
        t -= 1;
        show(t);
        if (t > kPeriodSeconds) t = kPeriodSeconds;
        const double share = std::round(t / kPeriodSeconds * 100) / 100;  // two decimals
        if (auto* p = engine::alive(percent))
            p->setText(std::to_string(static_cast<long long>(std::round(std::max(share, 0.0) * 100))) + "%");
        lastT_ = t;
        lastTickAt_ = engine::Engine::current().time();
        if (t <= 0) break;
        co_await engine::seconds(1.0);
    }
    counting_ = false;
    periodOver();
}

void ExpTimeMgr::periodOver() {
    isExping = false;
    // Closing an open panel also gives idle interaction back; a closed one has nothing to undo.
    if (GameObject* sub = engine::alive(subExp); sub && sub->activeSelf()) CloseSub();
    if (auto* ui = LineSpeaker::Current()) ui->PlayTuLinVoice("3天体验时间已到,请获取能量升级~", VoiceMode::WithFrame);
    Init({});
    backToLevelOne();
    // The feeding hidden for the period is the child's way to grow Pibo now.
    if (auto* first = UserFirstInfo::Instance()) first->showFeeding();
}

void ExpTimeMgr::backToLevelOne() {
    if (auto* g = GroupUIManager::Instance()) g->RecoveryInitLevel();
    if (auto* info = PlayerInfo::Instance(); info && info->playerData()) info->playerData()->level = "1";
    if (auto* g = GroupUIManager::Instance()) g->Init();
}

void ExpTimeMgr::DisplaySub() {
    sound(0);
    GameObject* sub = engine::alive(subExp);
    if (!sub) {
        engine::Log::error("ExpTimeMgr>>>DisplaySub: no detail panel");
        return;
    }
    sub->setActive(true);
    if (auto* popups = PopupManager::Instance()) popups->AddUIInPopup(sub);
    if (auto* wait = IdleClock::Current()) {
        wait->askToSetBlock(true);
        wait->cancelWaitInteractFun();
    }
}

void ExpTimeMgr::CloseSub() {
    sound(0);
    if (GameObject* sub = engine::alive(subExp)) {
        sub->setActive(false);
        if (auto* popups = PopupManager::Instance()) popups->RemoveUIInPopup(sub, true);
    }
    if (auto* wait = IdleClock::Current()) {
        wait->askToSetBlock(false);
        wait->askToInvokeWaitInteract(0);
    }
}

void ExpTimeMgr::showUI(bool b) { gameObject()->setActive(b); }

}  // namespace pibo

ENGINE_COMPONENT(pibo::ExpTimeMgr)
ENGINE_HANDLER(pibo::ExpTimeMgr, DisplaySub)
ENGINE_HANDLER(pibo::ExpTimeMgr, CloseSub)
