/*
 * Drives the loading view and shows it only while its home scene is active. The view registers for
 * scene changes when it awakes; coming home resets the slider and restarts the hint's delay, and
 * leaving hides the view and cancels the hint.
 */
#include "app/frame/LoadUIManager.h"

#include "engine/core/ComponentRegistry.h"

namespace pibo {

void LoadUIManager::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("solider", solider)("tint", tint)("reloadTint", reloadTint);
}

void LoadUIManager::awake() {
    // Read before the base awake runs dontDestroyOnLoad, so the name is that of the scene the view
    // was created in.
    if (auto* s = gameObject()->scene()) homeScene_ = s->name();
    MonoSington::awake();
    // Leaving here keeps the doomed copy from registering a scene listener.
    if (gameObject()->isMarkedForDestroy()) return;  // a second copy
    // Held weakly: once this view is gone the listener does nothing.
    auto self = std::static_pointer_cast<LoadUIManager>(shared_from_this());
    engine::Engine::current().scenes().addActiveSceneListener(
        [w = std::weak_ptr<LoadUIManager>(self)](engine::Scene& s) {
            if (auto* m = engine::alive(w)) m->sceneActivated(s);
        });
}

void LoadUIManager::start() { restartReloadHint(); }

void LoadUIManager::sceneActivated(engine::Scene& scene) {
    const bool home = scene.name() == homeScene_;
    gameObject()->setActive(home);
    if (!home) {
        cancelInvoke("showReloadTint");
        return;
    }
    UpdateLoadProgress(0);
    restartReloadHint();
}

void LoadUIManager::restartReloadHint() {
    // Hidden first, so a hint left from an earlier visit does not show until the ten seconds have
    // passed again.
    if (auto* r = engine::alive(reloadTint)) r->setActive(false);
    invoke("showReloadTint", kReloadHintDelay, [this] {
        if (auto* r = engine::alive(reloadTint)) r->setActive(true);
    });
}

void LoadUIManager::UpdateLoadProgress(float value) {
    if (auto* s = engine::alive(solider)) s->setValue(value);
}

void LoadUIManager::UpdateLoadTint(const std::string& text) {
    if (auto* t = engine::alive(tint)) t->setText(text);
}

float LoadUIManager::progress() const {
    auto* s = engine::alive(solider);
    return s ? s->value() : 0.0f;
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::LoadUIManager)
