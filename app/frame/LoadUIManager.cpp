#include "app/frame/LoadUIManager.h"

#include "engine/core/ComponentRegistry.h"

namespace pibo {

void LoadUIManager::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("solider", solider)("tint", tint)("reloadTint", reloadTint);
}

void LoadUIManager::start() {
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
