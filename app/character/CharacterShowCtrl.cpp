/*
 * Shows the model of one level in a 3D view by moving the view's camera to it and handing the
 * model to the drag surface. The view is looked up by name and held weakly; hide switches it off
 * and turns the last model back to its front.
 */
#include "app/character/CharacterShowCtrl.h"

#include <string>

#include "app/character/CharacterImageCtrl.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

namespace pibo {

void CharacterShowCtrl::init() {
    engine::GameObject* root = engine::Engine::current().scenes().find("Con_Pibo");
    engine::GameObject* view = root ? root->find("CharacterShow") : nullptr;
    if (!view) engine::Log::error("CharacterShowCtrl>>> no Con_Pibo/CharacterShow in the scene");
    characterShowView = engine::weakRef(view);
    camera = engine::weakRef(view ? view->find("PlayerCam") : nullptr);
}

void CharacterShowCtrl::show(int level) {
    // Looked up on first use and again once the old view is gone.
    if (!engine::alive(characterShowView)) init();
    gameObject()->setActive(true);
    engine::GameObject* view = engine::alive(characterShowView);
    if (!view) return;
    view->setActive(true);
    // Level 3 takes index 2. A level outside the list leaves the camera where it was.
    if (auto* cam = engine::alive(camera); cam && level >= 1 && static_cast<size_t>(level) <= CAMERA_POS.size())
        cam->transform.localPosition = CAMERA_POS[static_cast<size_t>(level) - 1];
    engine::GameObject* model = view->find("Level" + std::to_string(level) + "Model");
    if (!model) engine::Log::warning("CharacterShowCtrl>>> no turntable model for level ", level);
    characterModel = engine::weakRef(model);
    // A null model is passed on as well, so the drag surface lets go of the model of the previous
    // level.
    if (auto* img = engine::alive(characterImg)) img->init(model);
}

void CharacterShowCtrl::hide() {
    gameObject()->setActive(false);
    if (auto* view = engine::alive(characterShowView)) view->setActive(false);
    if (auto* model = engine::alive(characterModel)) model->transform.localEulerAngles = {0, 0, 0};
}

void CharacterShowCtrl::serialize(engine::FieldBinder& b) {
    b("characterImg", characterImg)("CAMERA_POS", CAMERA_POS)("characterShowView", characterShowView)("camera", camera)(
        "characterModel", characterModel);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::CharacterShowCtrl)
