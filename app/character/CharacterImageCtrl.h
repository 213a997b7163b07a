#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace pibo {

// The drag surface of the level turntable: a horizontal drag turns the shown model about y,
// one degree per canvas unit, dragging right turning it to negative angles.
class CharacterImageCtrl : public engine::Component {
public:
    float mouseDownX = 0;
    float characterAngleY = 0;
    std::weak_ptr<engine::GameObject> character;

    void init(engine::GameObject* model);

    // Pointer handlers at the pointer's current position (bound in the scene).
    void OnPointerDown();
    void onDrag();
    // The same at a given screen point (pixels, origin lower left).
    void OnPointerDownAt(engine::Vec2 screenPoint);
    void onDragAt(engine::Vec2 screenPoint);

    void serialize(engine::FieldBinder& b) override;

private:
    // The pointer's x in the local space of this surface's parent area.
    float localX(engine::Vec2 screenPoint) const;
};

}  // namespace pibo
