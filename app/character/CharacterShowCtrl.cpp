#include "app/character/CharacterShowCtrl.h"

#include <string>

#include "app/character/CharacterImageCtrl.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {
engine::GameObject* live(const std::weak_ptr<engine::GameObject>& w) {
    auto p = w.lock();
    return p && !p->isDestroyed() ? p.get() : nullptr;
}
std::weak_ptr<engine::GameObject> weakOf(engine::GameObject* o) {
    return o ? o->weak() : std::weak_ptr<engine::GameObject>();
}
}  // namespace

void CharacterShowCtrl::init() {
    engine::GameObject* root = engine::Engine::current().scenes().find("Con_Pibo");
    engine::GameObject* view = root ? root->find("CharacterShow") : nullptr;
    if (!view) engine::Log::error("CharacterShowCtrl>>> no Con_Pibo/CharacterShow in the scene");
    characterShowView = weakOf(view);
    camera = weakOf(view ? view->find("PlayerCam") : nullptr);
}

void CharacterShowCtrl::show(int level) {
    if (!live(characterShowView)) init();
    gameObject()->setActive(true);
    engine::GameObject* view = live(characterShowView);
    if (!view) return;
    view->setActive(true);
    if (auto* cam = live(camera); cam && level >= 1 && static_cast<size_t>(level) <= CAMERA_POS.size())
        cam->transform.localPosition = CAMERA_POS[static_cast<size_t>(level) - 1];
    engine::GameObject* model = view->find("Level" + std::to_string(level) + "Model");
    if (!model) engine::Log::warning("CharacterShowCtrl>>> no turntable model for level ", level);
    characterModel = weakOf(model);
    if (auto* img = engine::alive(characterImg)) img->init(model);
}

void CharacterShowCtrl::hide() {
    gameObject()->setActive(false);
    if (auto* view = live(characterShowView)) view->setActive(false);
    if (auto* model = live(characterModel)) model->transform.localEulerAngles = {0, 0, 0};
}

void CharacterShowCtrl::serialize(engine::FieldBinder& b) {
    b("characterImg", characterImg)("CAMERA_POS", CAMERA_POS)("characterShowView", characterShowView)(
        "camera", camera)("characterModel", characterModel);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::CharacterShowCtrl)
