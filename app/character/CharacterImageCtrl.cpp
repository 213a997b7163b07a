/*
 * Turns a model about y from a horizontal pointer drag. Pointer down stores the pointer's x and
 * the model's angle, and each drag works out the angle from these two, so a down has to come
 * first. Both go through localX and so measure in the same space. The model is held weakly, and a
 * drag without one does nothing.
 */
#include "app/character/CharacterImageCtrl.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/RectTransform.h"

namespace pibo {

void CharacterImageCtrl::init(engine::GameObject* model) {
    character = model ? model->weak() : std::weak_ptr<engine::GameObject>();
}

float CharacterImageCtrl::localX(engine::Vec2 screenPoint) const {
    const engine::Vec2 canvas = engine::RectTransform::screenToCanvas(screenPoint);
    const engine::GameObject* area = gameObject() ? gameObject()->parent() : nullptr;
    if (!area) return canvas.x;
    const float origin = engine::RectTransform::canvasPositionOf(*area).x;
    const float scale = engine::RectTransform::canvasScaleOf(*area).x;
    // Canvas x 300 with the area at 100 and scale 2 gives 100. A zero scale skips the division.
    return scale != 0 ? (canvas.x - origin) / scale : canvas.x - origin;
}

void CharacterImageCtrl::OnPointerDownAt(engine::Vec2 screenPoint) {
    mouseDownX = localX(screenPoint);
    auto model = character.lock();
    if (model && !model->isDestroyed()) characterAngleY = model->transform.localEulerAngles.y;
}

void CharacterImageCtrl::onDragAt(engine::Vec2 screenPoint) {
    auto model = character.lock();
    if (!model || model->isDestroyed()) return;
    // Starting at 30 degrees, a drag from x 100 to 140 gives 30 - 40 = -10. Working from the
    // stored start keeps errors from adding up over many drag events; x and z are set to 0.
    model->transform.localEulerAngles = {0, characterAngleY - (localX(screenPoint) - mouseDownX), 0};
}

void CharacterImageCtrl::OnPointerDown() {
    if (auto p = engine::Engine::current().input().pointerPosition()) OnPointerDownAt(*p);
}

void CharacterImageCtrl::onDrag() {
    if (auto p = engine::Engine::current().input().pointerPosition()) onDragAt(*p);
}

void CharacterImageCtrl::serialize(engine::FieldBinder& b) {
    b("mouseDownX", mouseDownX)("characterAngleY", characterAngleY)("character", character);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::CharacterImageCtrl)
ENGINE_HANDLER(pibo::CharacterImageCtrl, OnPointerDown)
ENGINE_HANDLER(pibo::CharacterImageCtrl, onDrag)
