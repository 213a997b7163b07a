/*
 * Combines the canvas groups around an object into one effective alpha or flag. The three queries
 * share one upward walk and differ only in the callback, whose return value says whether to go on.
 * Results are computed on each call, so a changed group needs no notification.
 */
#include "engine/ui/CanvasGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"

namespace engine {

ENGINE_COMPONENT(CanvasGroup)

void CanvasGroup::setAlpha(float a) {
    // A NaN would pass through std::clamp, since its comparisons are all false, so the old alpha
    // stays.
    if (std::isnan(a)) return;
    alpha_ = std::clamp(a, 0.f, 1.f);
}

void CanvasGroup::serialize(FieldBinder& b) {
    b.field("alpha", alpha_);
    b.field("interactable", interactable_);
    b.field("blocksRaycasts", blocksRaycasts_);
    b.field("ignoreParentGroups", ignoreParentGroups_);
    // The binder writes the field directly; this brings a loaded 1.5 down to 1.
    if (b.reading()) setAlpha(alpha_);
}

namespace {
// Visits the enabled groups that affect `obj`, nearest first, until `fn` returns false.
template <class F>
void forEachGroup(const GameObject* obj, F&& fn) {
    for (const GameObject* o = obj; o; o = o->parent()) {
        bool stop = false;
        for (auto& c : o->components()) {
            if (c->isDestroyed() || !c->enabled()) continue;
            auto* g = dynamic_cast<const CanvasGroup*>(c.get());
            if (!g) continue;
            if (!fn(*g)) return;
            // Only noted here, so that other groups on the same object still count before the walk
            // ends.
            stop = stop || g->ignoreParentGroups();
        }
        if (stop) return;
    }
}
}  // namespace

bool CanvasGroup::interactableAt(const GameObject* obj) {
    bool on = true;
    forEachGroup(obj, [&](const CanvasGroup& g) {
        on = g.interactable();
        // The first false settles the AND and ends the walk.
        return on;
    });
    return on;
}

bool CanvasGroup::blocksRaycastsAt(const GameObject* obj) {
    bool on = true;
    forEachGroup(obj, [&](const CanvasGroup& g) {
        on = g.blocksRaycasts();
        return on;
    });
    return on;
}

float CanvasGroup::alphaAt(const GameObject* obj) {
    float a = 1;
    forEachGroup(obj, [&](const CanvasGroup& g) {
        // A group at 0.5 inside another at 0.5 gives 0.25.
        a *= g.alpha();
        return true;
    });
    return a;
}

}  // namespace engine
