/*
 * Finds the graphics under a screen point by walking the scenes' objects once, then sorts them
 * topmost first. The single-hit query takes the front of that list, and without a current engine
 * the list is empty.
 */
#include "engine/ui/UiRaycaster.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

std::vector<UiRaycastHit> UiRaycaster::raycastAll(Vec2 screenPoint) {
    std::vector<UiRaycastHit> hits;
    auto* e = Engine::currentOrNull();
    if (!e) return hits;
    const Vec2 p = RectTransform::screenToCanvas(screenPoint);
    int index = 0;
    e->scenes().walk(
        [&](GameObject& o) {
            // Counted before the filters below, so it numbers the walked objects, whether hit or
            // not.
            ++index;
            for (auto& c : o.components()) {
                auto* g = dynamic_cast<Graphic*>(c.get());
                if (!g || c->isDestroyed() || !g->isActiveAndEnabled() || !g->raycastTarget()) continue;
                if (!o.getComponent<RectTransform>()) continue;
                Canvas* canvas = Canvas::sortingCanvasOf(&o);
                if (!canvas || !CanvasGroup::blocksRaycastsAt(&o)) continue;
                if (!RectTransform::canvasRectOf(o).contains(p)) continue;
                hits.push_back({&o, g, canvas->sortOrder(), index});
                // One hit per object: its first graphic that passes stands for it.
                break;
            }
            return false;
        },
        false);
    // Sort order outranks draw index: order 5 at index 2 comes before order 0 at index 9.
    std::stable_sort(hits.begin(), hits.end(), [](const UiRaycastHit& a, const UiRaycastHit& b) {
        if (a.sortOrder != b.sortOrder) return a.sortOrder > b.sortOrder;
        return a.drawIndex > b.drawIndex;
    });
    return hits;
}

GameObject* UiRaycaster::hit(Vec2 screenPoint) {
    auto hits = raycastAll(screenPoint);
    return hits.empty() ? nullptr : hits.front().object;
}

}  // namespace engine
