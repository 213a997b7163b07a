/*
 * Fetches the user-first record, keeps its numbers in fields and passes them on to the growth
 * widgets. Init starts the request; once a good reply has filled the fields, onGetUserFirstInfo
 * opens the sign-in or starts the idle wait, then updates the feeding, level and coin widgets.
 * showFeeding and showBalances redraw from the stored fields without a new request.
 */
#include "app/growth/UserFirstInfo.h"

#include <limits>

#include "app/frame/IdleClock.h"
#include "app/frame/SoDataManager.h"
#include "app/growth/EnergonCtrl.h"
#include "app/growth/ExpTimeMgr.h"
#include "app/growth/PlayerPCoinCtrl.h"
#include "app/growth/SignInCtrl.h"
#include "app/growth/SimplePlayerInfoCtrl.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {

int intOf(const Json& data, const char* key, int current) {
    long long v = engine::lenientInteger(data, key, current);
    // A number that does not fit an int counts as unreadable: 3000000000 keeps the current value,
    // where a plain cast would give a wrong one.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return current;
    return static_cast<int>(v);
}

float floatOf(const Json& data, const char* key, float current) {
    return static_cast<float>(engine::lenientNumber(data, key, current));
}

}  // namespace

void UserFirstInfo::Init(const std::string& token) {
    reqData(token, [this] { onGetUserFirstInfo(); });
}

engine::TaskHandle UserFirstInfo::reqData(const std::string& token, std::function<void()> onComplete) {
    return startTask(reqDataIE(token, std::move(onComplete)));
}

// token and onComplete are taken by value because the coroutine goes on after the caller has
// returned; a reference could dangle by the time the reply arrives.
engine::FrameTask UserFirstInfo::reqDataIE(std::string token, std::function<void()> onComplete) {
    auto* sdm = SoDataManager::Instance();
    if (!sdm || !sdm->urlData) {
        engine::Log::error("sodatamanager is not in cur scene");
        co_return;
    }
    std::string url = sdm->urlData->Get(NewUrlKey::UserGetUserFirst);
    if (url.empty()) co_return;
    auto req = BackendApi::PostWithToken(url, token);
    co_await engine::waitFor(req);
    auto reply = BackendReply::parse(req->text());
    // A failed reply ends here: the fields and `arrived` stay as they were, and onComplete does
    // not run.
    if (!reply.ok()) co_return;
    readData(reply.data);
    arrived = true;
    if (onComplete) onComplete();
}

void UserFirstInfo::showFeeding() const {
    auto* energy = EnergonCtrl::Instance();
    if (!energy) return;
    energy->showUI(true);
    energy->updateNum(energon);
    energy->updateNumEat(energonEat);
    energy->updateFaceCoverByNumEat();
}

void UserFirstInfo::showBalances() const {
    if (auto* coins = PlayerPCoinCtrl::Instance()) coins->updateNum(pcoin);
    if (auto* blocks = EnergonCtrl::Instance()) blocks->updateNum(energon);
}

void UserFirstInfo::readData(const Json& data) {
    level = intOf(data, "level", level);
    pcoin = floatOf(data, "price", pcoin);
    energon = intOf(data, "power", energon);
    hasSignIn = intOf(data, "qiandao", hasSignIn);
    levelUp = floatOf(data, "levelUp", levelUp);
    energonEat = intOf(data, "powerEat", energonEat);
}

void UserFirstInfo::onGetUserFirstInfo() {
    if (hasSignIn != 0) {
        if (auto* wait = IdleClock::Current())
            wait->askToInvokeWaitInteract(0);
        else
            engine::Log::error("onGetUserFirstInfo>>> no WaitInteractMgr in the scene");
    } else {
        if (auto* signIn = SignInCtrl::Instance())
            signIn->showup(level);
        else
            engine::Log::error("onGetUserFirstInfo>>> no SignInCtrl in the scene");
    }

    // The feeding widget is hidden while an ExpTimeMgr exists and is filled and shown only without
    // one.
    if (!EnergonCtrl::Instance())
        engine::Log::error("onGetUserFirstInfo>>> no EnergonCtrl in the scene");
    else if (ExpTimeMgr::Instance())
        EnergonCtrl::Instance()->showUI(false);
    else
        showFeeding();

    // levelUp is a percentage and the bar takes 0 to 1, so 45 becomes 0.45; being a float, it
    // keeps the fraction in the division.
    if (auto* lv = SimplePlayerInfoCtrl::Instance())
        lv->updateLv(level, levelUp / 100);
    else
        engine::Log::error("onGetUserFirstInfo>>> no SimplePlayerInfoCtrl in the scene");

    if (auto* coins = PlayerPCoinCtrl::Instance())
        coins->updateNum(pcoin);
    else
        engine::Log::error("onGetUserFirstInfo>>> no PlayerPCoinCtrl in the scene");
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::UserFirstInfo)
