/*
 * Loads the main scene in the background while holding back its activation, then checks the stored
 * user token with the backend. WaitAMoment() publishes the pending operation in async and, unless
 * the host owns the login, starts CheckUserToken(). A good token leads either to the bundle update
 * or straight to the isAndCon flag, one of the conditions LoadSceneMgr::update() waits for before
 * it activates the scene. A missing or refused token leads back to the login.
 */
#include "app/startup/LoadSceneAssetsbundle.h"

#include "app/frame/AppConfig.h"
#include "app/frame/BackendApi.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/LoadUIManager.h"
#include "app/frame/SoDataManager.h"
#include "app/startup/AssetsBundleManager.h"
#include "app/startup/LoadSceneMgr.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {
void tint(const std::string& text) {
    if (auto* ui = LoadUIManager::Instance()) ui->UpdateLoadTint(text);
}
}  // namespace

engine::FrameTask LoadSceneAssetsbundle::WaitAMoment() {
    co_await engine::nextFrame();
    auto op = engine::Engine::current().scenes().loadSceneAsync("officalScene");
    op->allowSceneActivation = false;
    // Shared before the first wait on the load, because LoadSceneMgr::update() needs this handle
    // to allow the activation later.
    async = op;
    while (!op->isDone()) {
        float p = op->progress();
        if (auto* ui = LoadUIManager::Instance()) {
            ui->UpdateLoadProgress(p);
            ui->UpdateLoadTint(std::to_string(int(p * 100)) + "%");
        }
        // The scene may not activate yet, so the loop ends on this threshold instead of waiting
        // for isDone(). The bar is then filled by hand.
        if (p >= 0.9f) {
            if (auto* ui = LoadUIManager::Instance()) ui->UpdateLoadProgress(1.0f);
            tint("场景加载完成");
            if (GlobalConfig::Instance()->isUseASLogin) co_return;  // the host's token comes next
            tint("正在获取授权...");
            if (auto* mgr = LoadSceneMgr::Instance()) mgr->startTask(CheckUserToken());
            co_return;
        }
        co_await engine::nextFrame();
    }
}

engine::FrameTask LoadSceneAssetsbundle::CheckUserToken() {
    std::string token = GlobalConfig::Instance()->GetToken();
    if (token.empty()) {
        tint("授权失败,正在返回登录界面");
        ReturnToApp::Instance()->JumpLogin();
        co_return;
    }
    auto req = BackendApi::PostWithToken(SoDataManager::Url(UrlKey::UserInfo), token);
    co_await engine::waitFor(req);
    // The raw text is kept because it is used twice: for its marker here, and as a parsed reply
    // after the pause on success.
    const std::string text = req->text();
    switch (BackendApi::ReadMarker(text)) {
    case RawMarker::Success: {
        engine::Log::log("登录成功，即将跳转");
        tint("登录成功");
        co_await engine::seconds(1.0);
        BackendReply reply = BackendReply::parse(text);
        // Both fields are optional: without a string token the stored one stays in use, and
        // without a school name curSchoolName keeps its value.
        if (reply.data.is_object()) {
            if (auto t = reply.data.find("token"); t != reply.data.end() && t->is_string())
                GlobalConfig::Instance()->SetToken(t->get<std::string>());
            if (auto s = reply.data.find("schoolName"); s != reply.data.end() && s->is_string())
                AssetsBundleManager::curSchoolName = s->get<std::string>();
        }
        if (AppConfig::Instance()->isAndroid()) {
            tint("正在校验资源是否需要更新");
            if (auto* bundles = AssetsBundleManager::Instance()) {
                // Init() takes over the rest of the start-up, so this path leaves without setting
                // isAndCon. If no manager exists, control falls through to the flag below and the
                // app still opens.
                bundles->Init();
                break;
            }
            engine::Log::warning("CheckUserToken>>> no AssetsBundleManager in the scene");
        }
        tint("初始化成功,即将进入");
        LoadSceneMgr::flags().isAndCon = true;
        break;
    }
    case RawMarker::TokenInvalid:
        engine::Log::log("CheckUserToken>>>", text);
        tint("存在异地登录情况,即将返回登录界面");
        ReturnToApp::Instance()->JumpLogin();
        break;
    case RawMarker::BadAccount:
        engine::Log::log("CheckUserToken>>>", text);
        tint("帐号或密码错误,即将返回登录界面");
        ReturnToApp::Instance()->JumpLogin();
        break;
    case RawMarker::Other:
        // No marker (a network failure, say): the reload hint is the way out.
        engine::Log::warning("CheckUserToken>>> no answer: ", req->error());
        break;
    }
}

}  // namespace pibo
