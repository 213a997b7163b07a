/*
 * Checks the published version against the installed one, and on request downloads the package and
 * hands it to the Android installer. CheckApkVersion() opens the update panel when the two differ,
 * and the panel's buttons lead to ClickYes() or ClickNo(). The shared checkUpdate flag ties this
 * to loading: it is false while an update is pending and becomes true when the versions match, the
 * user declines, or the download or install call fails. The progress display is shown only in the
 * scene where this object woke, unless a download turns it on elsewhere.
 */
#include "app/startup/UpdateVersionMgr.h"

#include <filesystem>
#include <fstream>

#include "app/frame/AppConfig.h"
#include "app/frame/BackendApi.h"
#include "app/startup/LoadSceneMgr.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/device/Device.h"
#include "engine/log/Log.h"

namespace pibo {

void UpdateVersionMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("sliderprogress", sliderprogress)("text", text)("updateFrame", updateFrame);
}

void UpdateVersionMgr::awake() {
    if (auto* s = gameObject()->scene()) homeScene_ = s->name();
    MonoSington::awake();
    // Leaving here keeps the copy from registering a second scene listener.
    if (gameObject()->isMarkedForDestroy()) return;  // a second copy
    auto self = std::static_pointer_cast<UpdateVersionMgr>(shared_from_this());
    // The listener list belongs to the scene manager and can outlast this object, hence the weak
    // reference.
    engine::Engine::current().scenes().addActiveSceneListener(
        [w = std::weak_ptr<UpdateVersionMgr>(self)](engine::Scene& s) {
            if (auto* m = engine::alive(w)) m->sceneActivated(s);
        });
    version_api = BackendApi::MainHostUrl("/api.php/Index/version");
    path = engine::Engine::current().device().dataDirectory() + "/Pibo.apk";
}

void UpdateVersionMgr::start() {
    if (auto* f = engine::alive(updateFrame)) f->setActive(false);
}

void UpdateVersionMgr::sceneActivated(engine::Scene& scene) { showStatus(scene.name() == homeScene_); }

void UpdateVersionMgr::showStatus(bool on) {
    if (auto* s = engine::alive(sliderprogress)) s->gameObject()->setActive(on);
    if (auto* t = engine::alive(text)) t->gameObject()->setActive(on);
}

void UpdateVersionMgr::setText(const std::string& t) {
    if (auto* x = engine::alive(text)) x->setText(t);
}

void UpdateVersionMgr::CheckApkVersion() { startTask(CheckIE()); }

engine::FrameTask UpdateVersionMgr::CheckIE() {
    auto req = BackendApi::Get(version_api);
    co_await engine::waitFor(req);
    BackendReply reply = BackendReply::parse(req->text());
    if (!reply.ok() || !reply.data.is_object()) co_return;  // the loading scene keeps waiting
    std::string published = reply.data.value("adrVersion", std::string());
    // Off Android there is no package to ask, so "1" stands in as the installed version.
    std::string installed = AppConfig::Instance()->isAndroid() ? ReturnToApp::Instance()->versionName() : "1";
    engine::Log::log("当前版本为:", installed);
    download_api = reply.data.value("adrUrl", std::string());
    std::error_code ec;
    // Any difference counts, not just a newer number: with "1.2" installed and "1.1" published,
    // the panel opens as well.
    if (published != installed) {
        LoadSceneMgr::flags().checkUpdate = false;
        engine::Log::log("即将进行更新操作");
        if (auto* f = engine::alive(updateFrame)) {
            f->setActive(true);
            if (std::filesystem::exists(path, ec))
                if (auto* t = f->find("Panel/Text"))
                    if (auto* label = t->getComponent<engine::Text>()) label->setText("是否安装?");
        }
    } else {
        engine::Log::log("版本相同,无需进行更新操作");
        setText("当前已是最新版,无需更新");
        // A package left from an earlier update has no use once the versions match. The error_code
        // form keeps a failed removal from throwing.
        std::filesystem::remove(path, ec);
        LoadSceneMgr::flags().checkUpdate = true;
    }
}

void UpdateVersionMgr::ClickYes() {
    std::error_code ec;
    // Removed before the download starts, so a failed attempt does not leave an older package
    // under the final name.
    std::filesystem::remove(path, ec);
    if (auto* f = engine::alive(updateFrame)) f->setActive(false);
    showStatus(true);  // a download started from any scene shows its progress
    startTask(DownloadIE());
}

engine::FrameTask UpdateVersionMgr::DownloadIE() {
    auto req = BackendApi::Get(download_api, engine::ReplyKind::Package);
    // Polled once a frame instead of awaited as a whole, so that the slider and text can follow
    // the progress. The percentage is cut, not rounded: 0.567 shows as 56.
    while (!req->isDone()) {
        float p = req->downloadProgress();
        if (auto* s = engine::alive(sliderprogress)) s->setValue(p);
        setText("已下载:" + std::to_string(int(p * 100)));
        co_await engine::nextFrame();
    }
    if (!req->succeeded()) {
        // A broken download is never handed to the installer, nor called complete; the app goes on as it is.
        engine::Log::error("error:", req->error());
        setText(kDownloadFailed);
        // Gives the failure text a frame on screen before the flag lets loading go on.
        co_await engine::nextFrame();
        LoadSceneMgr::flags().checkUpdate = true;
        co_return;
    }
    setText("下载完成,即将安装");
    // The loop can end without having seen full progress, so the bar is filled here.
    if (auto* s = engine::alive(sliderprogress)) s->setValue(1.0f);
    // Written beside the package file and renamed, so the installer only ever sees a whole package.
    const std::string part = path + ".part";
    {
        // The inner block ends the stream's life before the rename below, so the file is closed by
        // the time it gets its final name.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(req->bytes().data(), std::streamsize(req->bytes().size()));
        // One test covers both a failed open and a failed write, because writing to a stream that
        // did not open leaves it in the failed state.
        if (!out) {
            engine::Log::error("UpdateVersionMgr>>> cannot write ", part);
            std::error_code ec;
            std::filesystem::remove(part, ec);
            LoadSceneMgr::flags().checkUpdate = true;
            co_return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    if (ec) {
        engine::Log::error("UpdateVersionMgr>>> cannot write ", path, ": ", ec.message());
        LoadSceneMgr::flags().checkUpdate = true;
        co_return;
    }
    // After a successful call the flag stays false, as the installer takes over from here. If the
    // host could not be called, the app continues with the version it has.
    if (!ReturnToApp::Instance()->installApk(path)) LoadSceneMgr::flags().checkUpdate = true;
}

// Declining counts as a finished check, so loading can continue.
void UpdateVersionMgr::ClickNo() {
    if (auto* f = engine::alive(updateFrame)) f->setActive(false);
    LoadSceneMgr::flags().checkUpdate = true;
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::UpdateVersionMgr)
ENGINE_HANDLER(pibo::UpdateVersionMgr, ClickYes)
ENGINE_HANDLER(pibo::UpdateVersionMgr, ClickNo)
