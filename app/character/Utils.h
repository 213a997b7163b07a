#pragma once
#include "app/frame/Sington.h"
#include "engine/core/Math.h"

namespace engine {
class GameObject;
}

namespace pibo {

// Scene helpers around the character that several subsystems share.
class Utils : public Sington<Utils> {
public:
    // The object hit first by a ray from the main camera through where the pointer was last
    // seen, or null. The name of what was hit goes to the debug log.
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
