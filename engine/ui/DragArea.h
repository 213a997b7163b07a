#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiEvent.h"

namespace engine {

// A control that follows the finger while it is held on it, as on-screen sticks need: the
// position is reported normalized to the object's rect ((0, 0) lower left, (1, 1) upper right,
// not clamped), on the press and on each move, until the release. Reachable like a button.
class DragArea : public Component {
public:
    // The finger at `normalized`; `onRelease` when it comes up (or the touch is cancelled).
    std::function<void(Vec2 normalized)> onDrag;
    std::function<void()> onRelease;

    bool pointerDown(Vec2 screenPoint);
    bool pointerMove(Vec2 screenPoint);
    bool pointerUp();
    bool isPressed() const { return pressed_; }
    // The screen point whose normalized position in this rect is `normalized`.
    Vec2 screenPointOf(Vec2 normalized) const;

    void onDisable() override;

private:
    bool reachable() const;
    Vec2 normalize(Vec2 screenPoint) const;
    bool pressed_ = false;
};

}  // namespace engine
