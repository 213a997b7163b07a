/*
 * Turns a press, its moves and its release into callbacks with rect-relative positions. pressed_
 * ties them together: a move or release without an accepted press is refused, and each press gives
 * at most one release, whether from the pointer or from disabling.
 */
#include "engine/ui/DragArea.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_COMPONENT(DragArea)

bool DragArea::reachable() const {
    return isActiveAndEnabled() && CanvasGroup::blocksRaycastsAt(gameObject()) && EventSystem::inputEnabled();
}

Vec2 DragArea::normalize(Vec2 screenPoint) const {
    const UiRect r = RectTransform::canvasRectOf(*gameObject());
    const Vec2 p = RectTransform::screenToCanvas(screenPoint);
    // An empty rect divides by 1 instead of 0, keeping the result finite.
    const float w = r.width() > 0 ? r.width() : 1, h = r.height() > 0 ? r.height() : 1;
    // With a rect from x = 100 to 300, a point at 150 gives 0.25 and one at 350 gives 1.25.
    return {(p.x - r.min.x) / w, (p.y - r.min.y) / h};
}

Vec2 DragArea::screenPointOf(Vec2 n) const {
    const UiRect r = RectTransform::canvasRectOf(*gameObject());
    return RectTransform::canvasToScreen({r.min.x + n.x * r.width(), r.min.y + n.y * r.height()});
}

bool DragArea::pointerDown(Vec2 screenPoint) {
    if (!reachable()) return false;
    pressed_ = true;
    // The callback may destroy this component; the lock keeps it alive until the call returns.
    auto keep = weak_from_this().lock();
    if (onDrag) onDrag(normalize(screenPoint));
    return true;
}

bool DragArea::pointerMove(Vec2 screenPoint) {
    // Canvas groups are not asked again, so a drag goes on if one stops blocking midway.
    if (!pressed_ || !isActiveAndEnabled()) return false;
    auto keep = weak_from_this().lock();
    if (onDrag) onDrag(normalize(screenPoint));
    return true;
}

bool DragArea::pointerUp() {
    if (!pressed_) return false;
    // Cleared before the callback, so an onRelease that disables this area does not release twice
    // through onDisable().
    pressed_ = false;
    auto keep = weak_from_this().lock();
    if (onRelease) onRelease();
    return true;
}

// A stick hidden under the finger lets go, so its character does not walk on by itself.
void DragArea::onDisable() { pointerUp(); }

}  // namespace engine
