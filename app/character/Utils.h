#pragma once
#include <functional>
#include <optional>

#include "app/frame/Sington.h"
#include "engine/core/Math.h"

namespace engine {
class GameObject;
}

namespace pibo {

// Scene helpers around the character that several subsystems share.
class Utils : public Sington<Utils> {
public:
    // Where the pointer is on the screen (pixels, origin lower left), or nothing when no pointer
    // is down. The input layer installs it; until then no pointer is known.
    std::function<std::optional<engine::Vec2>()> pointerPosition;

    // The object hit first by a ray from the main camera through the pointer, or null. The name
    // of what was hit goes to the debug log.
    engine::GameObject* GetSceneObject3D();
    // The same for a given screen point.
    engine::GameObject* GetSceneObject3D(engine::Vec2 screenPoint);

    // The model shown now: the first active child of "player1-5" whose name contains "custom" or
    // is shorter than 3 characters; null when none qualifies.
    engine::GameObject* GetNowPlayer();

    // Shows the expression rig (isHead 0) or the body rig (non-zero) of the current model and
    // returns the model (null when there is none).
    engine::GameObject* SwitchPiboStatus(int isHead);
};

}  // namespace pibo
