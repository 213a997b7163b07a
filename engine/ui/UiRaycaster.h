#pragma once
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class GameObject;
class Graphic;

struct UiRaycastHit {
    GameObject* object = nullptr;
    Graphic* graphic = nullptr;
    int sortOrder = 0;  // of the canvas that sorts the graphic
    int drawIndex = 0;  // place in drawing order within the loaded scenes
};

// Which UI graphics lie under a screen point. A graphic counts when it is active and enabled,
// a ray-cast target, below an enabled canvas, every canvas group above it blocks ray casts,
// and its rect (RectTransform, canvas space) contains the point. Hits come topmost first: a
// higher canvas sort order first, then what is drawn later (later in the hierarchy) first.
// The ray cast is geometry only; whether the controls take input is the event system's call.
class UiRaycaster {
public:
    // `screenPoint` in pixels, origin lower left, y up.
    static std::vector<UiRaycastHit> raycastAll(Vec2 screenPoint);
    static GameObject* hit(Vec2 screenPoint);
    static bool isPointerOverUI(Vec2 screenPoint) { return hit(screenPoint) != nullptr; }
};

}  // namespace engine
