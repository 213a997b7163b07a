/*
 * Starts the loading scene's work and opens the main scene once the isAndCon and checkUpdate flags
 * are set and the bar has reached 0.9. StartIE() waits a frame, initialises ReturnToApp and then
 * starts the background load, while update() polls the conditions.
 */
#include "app/startup/LoadSceneMgr.h"

#include "app/frame/GlobalConfig.h"
#include "app/frame/LoadUIManager.h"
#include "app/startup/LoadSceneAssetsbundle.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/device/Device.h"

namespace pibo {

LoadSceneMgr::Flags& LoadSceneMgr::flags() { return engine::Engine::current().slots().get<Flags>(); }

void LoadSceneMgr::start() {
    engine::Engine::current().device().setKeepScreenOn(true);
    if (!GlobalConfig::Instance()->isUseASLogin) flags().checkUpdate = true;  // no version check in that mode
    startTask(StartIE());
}

engine::FrameTask LoadSceneMgr::StartIE() {
    co_await engine::nextFrame();
    ReturnToApp::Instance()->Init();
    startTask(LoadSceneAssetsbundle::Instance()->WaitAMoment());
}

void LoadSceneMgr::update() {
    auto* ui = LoadUIManager::Instance();
    const Flags& f = flags();
    if (!f.isAndCon || !f.checkUpdate || !ui || ui->progress() < 0.9f) return;
    ui->UpdateLoadProgress(1.0f);
    // The operation is null until WaitAMoment() has begun the load. Once the gate is open this
    // repeats each frame, which only sets the same value again.
    if (auto& op = LoadSceneAssetsbundle::Instance()->async) op->allowSceneActivation = true;
}

void LoadSceneMgr::reloadScene() { ReturnToApp::Instance()->reload(); }

}  // namespace pibo

ENGINE_COMPONENT(pibo::LoadSceneMgr)
ENGINE_HANDLER(pibo::LoadSceneMgr, reloadScene)
