/*
 * Stacks children downward in the group's local space, where the origin is the pivot.
 * stackedHeight and arrange use the same child filter and the same childHeight, so the measured
 * total matches the placement; keep them in step. Enabling the component only marks the layout as
 * changed.
 */
#include "engine/ui/VerticalLayoutGroup.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_COMPONENT(VerticalLayoutGroup)

void VerticalLayoutGroup::onEnable() {
    if (gameObject()) LayoutRebuilder::markChanged(*gameObject());
}

float VerticalLayoutGroup::childHeight(const GameObject& child) const {
    return controlChildHeight ? LayoutRebuilder::preferredHeight(child) : RectTransform::sizeOf(&child).y;
}

float VerticalLayoutGroup::stackedHeight() const {
    float h = paddingTop + paddingBottom;
    int n = 0;
    if (gameObject())
        for (auto& c : gameObject()->children())
            if (LayoutRebuilder::takesPartInLayout(*c)) {
                h += childHeight(*c);
                ++n;
            }
    // Spacing goes between children only: three of height 20 with spacing 5 and paddings of 10
    // give 20 + 60 + 10 = 90.
    if (n > 1) h += spacing * float(n - 1);
    return h;
}

void VerticalLayoutGroup::arrange() {
    GameObject* self = gameObject();
    if (!self) return;
    // Distance from the pivot up to the top edge: height 100 with pivot 0.5 gives 50.
    const float top = RectTransform::sizeOf(self).y * (1 - RectTransform::pivotOf(self).y);
    float y = top - paddingTop;
    for (auto& c : self->children()) {
        if (!LayoutRebuilder::takesPartInLayout(*c)) continue;
        const float h = childHeight(*c);
        if (controlChildHeight)
            if (auto* rt = c->getComponent<RectTransform>()) rt->setHeight(h);
        // Converts the child's top edge to its pivot position. With y = 40, height 20 and pivot
        // 0.5 it lands at 30; with spacing 5 the next top edge is 15.
        c->transform.localPosition.y = y - h * (1 - RectTransform::pivotOf(c.get()).y);
        y -= h + spacing;
    }
}

void VerticalLayoutGroup::serialize(FieldBinder& b) {
    b.field("spacing", spacing);
    b.field("paddingLeft", paddingLeft);
    b.field("paddingRight", paddingRight);
    b.field("paddingTop", paddingTop);
    b.field("paddingBottom", paddingBottom);
    b.field("controlChildHeight", controlChildHeight);
}

}  // namespace engine
