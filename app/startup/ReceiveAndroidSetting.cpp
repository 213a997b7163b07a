/*
 * Receives messages from the Android host and passes them to whichever managers the current scene
 * holds. A token message updates the shared load flags and GlobalConfig first, then the active
 * scene decides whether loading continues or the main scene restarts. A habit message starts two
 * independent backend requests whose replies refresh the habit icon and the coin count. Spark
 * replies and audio-length messages first clear waiting indicators in the conversation UI.
 */
#include "app/startup/ReceiveAndroidSetting.h"

#include "app/conversation/AIUIManager.h"
#include "app/conversation/XFYunManager.h"
#include "app/frame/BackendApi.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/LoadUIManager.h"
#include "app/frame/UIMgr.h"
#include "app/growth/PlayerPCoinCtrl.h"
#include "app/startup/LoadSceneAssetsbundle.h"
#include "app/startup/LoadSceneMgr.h"
#include "app/startup/UpdateVersionMgr.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

void ReceiveAndroidSetting::HostMethod(const std::string& token) {
    engine::Log::log("HostMethod>>> a token message has arrived");
    // An empty token leaves before any flag or the stored token is touched, so the previous login
    // state stays.
    if (token.empty()) return;
    // With the host's login, the version check settles checkUpdate later, once its reply is in.
    // Without it no check is made, so the flag is set at once.
    if (GlobalConfig::Instance()->isUseASLogin) {
        if (auto* v = UpdateVersionMgr::Instance())
            v->CheckApkVersion();
        else
            engine::Log::error("HostMethod>>> no version check in this scene");
    } else {
        LoadSceneMgr::flags().checkUpdate = true;
    }
    LoadSceneMgr::flags().isAndCon = true;
    GlobalConfig::Instance()->SetToken(token);
    auto& sm = engine::Engine::current().scenes();
    // The token and flags are stored before this choice because both branches start work that
    // depends on them. In any scene other than these two the token is just kept.
    const std::string scene = sm.activeSceneName();
    if (scene == "LoadScene") {
        if (auto* ui = LoadUIManager::Instance()) ui->UpdateLoadTint("正在获取授权...");
        startTask(LoadSceneAssetsbundle::Instance()->CheckUserToken());
    } else if (scene == "officalScene") {
        sm.loadScene("officalScene");  // the main scene restarts with the new token
    }
}

void ReceiveAndroidSetting::UpdateXgdk(const std::string& active) {
    engine::Log::log("UpdateXgdk>>>", active);
    // Only the exact text "1" on the main scene triggers a refresh; "true" or "01" is ignored.
    if (engine::Engine::current().scenes().activeSceneName() != "officalScene" || active != "1") return;
    auto* ui = AIUIManager::Instance();
    if (!ui) {
        engine::Log::error("UpdateXgdk>>> no conversation UI in the scene");
        return;
    }
    // Both tasks are static and use nothing of this object, so they can be run by the conversation
    // UI's component. Neither waits for the other, and their replies may come in either order.
    ui->startTask(RefreshHabitIE());
    ui->startTask(RefreshPcoinIE());
}

// Feeds the same is_dk value to the same icon as the start-up chain does. A reply without a data
// object leaves the icon unchanged, while an object without is_dk sets it to 0.
engine::FrameTask ReceiveAndroidSetting::RefreshHabitIE() {
    auto req = BackendApi::PostWithToken(BackendApi::MainHostUrl("/api.php/Habit/getDakaNum"),
                                         GlobalConfig::Instance()->GetToken());
    co_await engine::waitFor(req);
    engine::Log::log(">>>get the result ", req->text());
    BackendReply reply = BackendReply::parse(req->text());
    if (!reply.data.is_object()) co_return;
    int isDk = int(engine::lenientInteger(reply.data, "is_dk", 0));
    engine::Log::log(">>>refresh the daka num");
    if (auto* m = UIMgr::Instance()) m->setupHabitIcon(isDk);
}

engine::FrameTask ReceiveAndroidSetting::RefreshPcoinIE() {
    auto req = BackendApi::PostWithToken(BackendApi::MainHostUrl("/api.php/User/userinfo"),
                                         GlobalConfig::Instance()->GetToken());
    co_await engine::waitFor(req);
    BackendReply reply = BackendReply::parse(req->text());
    if (!reply.data.is_object()) co_return;
    float pcoin = float(engine::lenientNumber(reply.data, "pcoin", 0));
    engine::Log::log(">>>refresh the pcoin num");
    // Looked up after the wait, since the scene may have changed while the request was running.
    if (auto* c = PlayerPCoinCtrl::Instance()) c->updateNum(pcoin);
}

// The thinking animation and loading sign are cleared before the content is tested, so an empty
// reply still ends the waiting state although nothing is passed on.
void ReceiveAndroidSetting::XFYunMsg(const std::string& content) {
    EmotionPlayer::Current()->StopThinkAnim();
    if (auto* ui = AIUIManager::Instance()) ui->CloseLoading();
    engine::Log::log("XFYunMsg>>>", content);
    if (content.empty()) return;
    if (auto* x = XFYunManager::Instance())
        x->OnSparkReply(content);
    else
        engine::Log::warning("XFYunMsg>>> no Spark manager to hand the reply to");
}

// The length is logged but not interpreted: whatever the text says, its arrival hides the callback
// UI.
void ReceiveAndroidSetting::CallbackSendAudioLength(const std::string& result) {
    engine::Log::assertion(result);
    if (auto* ui = AIUIManager::Instance()) ui->HideAITalkCallbackUI();
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::ReceiveAndroidSetting)
ENGINE_HANDLER(pibo::ReceiveAndroidSetting, HostMethod)
ENGINE_HANDLER(pibo::ReceiveAndroidSetting, UpdateXgdk)
ENGINE_HANDLER(pibo::ReceiveAndroidSetting, XFYunMsg)
ENGINE_HANDLER(pibo::ReceiveAndroidSetting, CallbackSendAudioLength)
