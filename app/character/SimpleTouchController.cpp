/*
 * Turns a finger's place in a drag area into the walk vector that callers poll through
 * GetTouchPosition. The drag area's callbacks, hooked up in awake, lead to onDrag, which stores
 * the vector and moves the knob, and to onRelease, which zeroes both. On release it may also set
 * the character's animator back to state 0.
 */
#include "app/character/SimpleTouchController.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/ui/DragArea.h"
#include "engine/ui/RectTransform.h"

namespace pibo {

void SimpleTouchController::serialize(engine::FieldBinder& b) { b("knob", knob)("character", character); }

void SimpleTouchController::awake() {
    auto* area = gameObject()->getComponent<engine::DragArea>();
    if (!area) area = gameObject()->addComponent<engine::DragArea>();
    // The callbacks belong to the drag area and can outlive this component, so they hold it weakly
    // and do nothing once it is gone.
    std::weak_ptr<Component> self = weak();
    area->onDrag = [self](engine::Vec2 n) {
        if (auto s = self.lock()) static_cast<SimpleTouchController*>(s.get())->onDrag(n);
    };
    area->onRelease = [self] {
        if (auto s = self.lock()) static_cast<SimpleTouchController*>(s.get())->onRelease();
    };
}

engine::Vec2 SimpleTouchController::vectorOf(engine::Vec2 n) {
    // The place is measured from the lower-left corner: the finger's direction is the walk's.
    engine::Vec2 v{(n.x - 0.5f) * 2, (n.y - 0.5f) * 2};
    // A corner such as (1, 1) gives (1, 1) with length 1.41 and is cut to (0.71, 0.71), so
    // diagonals are no faster; (0.75, 0.5) stays (0.5, 0).
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    if (len > 1) v = {v.x / len, v.y / len};
    return v;
}

void SimpleTouchController::onDrag(engine::Vec2 n) {
    vec_ = vectorOf(n);
    if (auto* k = engine::alive(knob)) {
        const auto size = engine::RectTransform::sizeOf(gameObject());
        k->transform.localPosition = {(n.x - 0.5f) * size.x, (n.y - 0.5f) * size.y, 0};
    }
}

void SimpleTouchController::onRelease() {
    vec_ = {};
    if (auto* k = engine::alive(knob)) k->transform.localPosition = {};
    // The scene this stick is in (not the engine's, which may be going away with it).
    engine::Scene* scene = gameObject()->scene();
    // The spelling must match the scene's name exactly.
    if (!scene || scene->name().find("offical") == std::string::npos) return;
    auto* model = engine::alive(character);
    if (!model || model->name().find('9') == std::string::npos) return;
    if (auto* anim = model->getComponent<engine::Animator>()) anim->setFloat("state", 0);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::SimpleTouchController)
