/*
 * Loads a scene in the background while a canvas with a slider covers the screen, and lets the
 * scene activate once loading has reached its waiting point.
 */
#include "app/startup/LoadMgr.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/SceneManager.h"

namespace pibo {

void LoadMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("loadCanvas", loadCanvas)("loadProcess", loadProcess);
}

void LoadMgr::ShowLoadProcess(const std::string& sceneName) {
    if (sceneName.empty()) return;
    nextSceneName = sceneName;
    if (auto* c = engine::alive(loadCanvas)) c->setActive(true);
    startTask(LoadIE(sceneName));
}

engine::FrameTask LoadMgr::LoadIE(std::string sceneName) {
    auto op = engine::Engine::current().scenes().loadSceneAsync(sceneName);
    op->allowSceneActivation = false;
    while (!op->isDone()) {
        co_await engine::endOfFrame();
        // With activation held back, progress stops at 0.9, so that value is shown as full and
        // releases the scene.
        if (op->progress() < 0.9f) {
            if (auto* s = engine::alive(loadProcess)) s->setValue(op->progress());
        } else {
            if (auto* s = engine::alive(loadProcess)) s->setValue(1.0f);
            op->allowSceneActivation = true;
        }
    }
    // A later call may have changed nextSceneName; the canvas then stays up for that scene.
    if (engine::Engine::current().scenes().activeSceneName() == nextSceneName)
        if (auto* c = engine::alive(loadCanvas)) c->setActive(false);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::LoadMgr)
