/*
 * Reports a finger's drag as a vector, both by callback and by polling. The drag area calls onDrag
 * and onRelease, which keep the vector and the touched flag and move the knob. Listeners get the
 * touched state first, then the vectors, and on release a zero vector followed by the untouched
 * state.
 */
#include "app/character/SimpleTouchController_2.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/ui/DragArea.h"
#include "engine/ui/RectTransform.h"

namespace pibo {

void SimpleTouchController_2::serialize(engine::FieldBinder& b) { b("knob", knob); }

void SimpleTouchController_2::awake() {
    auto* area = gameObject()->getComponent<engine::DragArea>();
    if (!area) area = gameObject()->addComponent<engine::DragArea>();
    std::weak_ptr<Component> self = weak();
    area->onDrag = [self](engine::Vec2 n) {
        if (auto s = self.lock()) static_cast<SimpleTouchController_2*>(s.get())->onDrag(n);
    };
    area->onRelease = [self] {
        if (auto s = self.lock()) static_cast<SimpleTouchController_2*>(s.get())->onRelease();
    };
}

// As the walking stick: towards the finger, full speed at the edge of the area.
engine::Vec2 SimpleTouchController_2::vectorOf(engine::Vec2 n) { return {(n.x - 0.5f) * 2, (n.y - 0.5f) * 2}; }

void SimpleTouchController_2::onDrag(engine::Vec2 n) {
    // Fires once per touch, on its first drag; the flag is set beforehand, so a listener asking
    // GetTouchPresent already sees true.
    if (!touched_) {
        touched_ = true;
        if (TouchStateEvent) TouchStateEvent(true);
    }
    vec_ = vectorOf(n);
    if (auto* k = engine::alive(knob)) {
        const auto size = engine::RectTransform::sizeOf(gameObject());
        // Offset from the centre: at n.x = 1 in an area 200 wide the knob sits at x = 100.
        k->transform.localPosition = {(n.x - 0.5f) * size.x, (n.y - 0.5f) * size.y, 0};
    }
    if (TouchEvent) TouchEvent(vec_.x, vec_.y);
}

void SimpleTouchController_2::onRelease() {
    vec_ = {};
    if (auto* k = engine::alive(knob)) k->transform.localPosition = {};
    // The zero vector stops a listener that keeps applying the last one it was given.
    if (TouchEvent) TouchEvent(0, 0);
    touched_ = false;
    if (TouchStateEvent) TouchStateEvent(false);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::SimpleTouchController_2)
