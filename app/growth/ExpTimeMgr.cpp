#include "app/growth/ExpTimeMgr.h"

#include <cmath>

#include "app/conversation/AIUIManager.h"
#include "app/frame/BackendApi.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/SoDataManager.h"
#include "app/growth/GroupUIManager.h"
#include "app/growth/PlayerInfo.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

using engine::GameObject;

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
    // The level and coin widgets take the room of the countdown; they land with the info panels.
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
    BackendReply reply = BackendReply::parse(text);
    double t = 0;
    if (reply.data.is_object() && reply.data.contains("exp_time"))
        t = engine::lenientNumber(reply.data["exp_time"]).value_or(0);
    if (GameObject* sub = engine::alive(subExp)) {
        auto label = [sub](const char* name) -> std::weak_ptr<engine::Text> {
            GameObject* o = sub->find(name);
            auto* t = o ? o->getComponent<engine::Text>() : nullptr;
            return t ? std::static_pointer_cast<engine::Text>(t->shared_from_this()) : std::weak_ptr<engine::Text>();
        };
        dayText = label("day");
        hourText = label("hour");
        minText = label("min");
        if (GameObject* parent = sub->parent())
            if (GameObject* total = parent->find("ExpTimeText"))
                if (auto* t = total->getComponent<engine::Text>())
                    totalText = std::static_pointer_cast<engine::Text>(t->shared_from_this());
    }
    if (t <= 0) {
        isExping = false;
        Init({});
    } else {
        TimeCount(t);
    }
    if (action) action();
}

void ExpTimeMgr::TimeCount(double time) {
    stopTask(countdown_);
    countdown_ = startTask(TimeCountIE(time));
}

void ExpTimeMgr::show(double t) {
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
        if (auto* p = engine::alive(percent)) p->setText(std::to_string(int(std::round(t / kPeriodSeconds * 100))) + "%");
        if (t <= 0) break;
        co_await engine::seconds(1.0);
    }
    periodOver();
}

void ExpTimeMgr::periodOver() {
    if (auto* g = GroupUIManager::Instance()) g->RecoveryInitLevel();
    isExping = false;
    if (GameObject* sub = engine::alive(subExp)) sub->setActive(false);
    if (auto* ui = AIUIManager::Instance()) ui->PlayTuLinVoice("3天体验时间已到,请获取能量升级~", 2);
    if (auto* info = PlayerInfo::Instance(); info && info->playerData()) info->playerData()->level = "1";
    if (auto* g = GroupUIManager::Instance()) g->Init();
    Init({});
}

void ExpTimeMgr::showUI(bool b) { gameObject()->setActive(b); }

}  // namespace pibo

ENGINE_COMPONENT(pibo::ExpTimeMgr)
