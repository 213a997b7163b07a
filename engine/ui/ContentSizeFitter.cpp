/*
 * Sets an object's width and height from the sizes LayoutRebuilder computes for it, each axis by
 * its own mode. refresh() asks for a rebuild at once, while enabling only marks the object as
 * changed; fit() does the actual sizing and touches no other object's rect.
 */
#include "engine/ui/ContentSizeFitter.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EnumField.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_COMPONENT(ContentSizeFitter)

void ContentSizeFitter::refresh() {
    if (gameObject()) LayoutRebuilder::rebuild(*gameObject());
}

void ContentSizeFitter::onEnable() {
    if (gameObject()) LayoutRebuilder::markChanged(*gameObject());
}

void ContentSizeFitter::fit() {
    GameObject* self = gameObject();
    auto* rt = self ? self->getComponent<RectTransform>() : nullptr;
    if (!rt) return;
    // An unconstrained axis is left as it is, so a size set by hand or by a parent survives.
    if (horizontalFit_ != FitMode::Unconstrained)
        rt->setWidth(horizontalFit_ == FitMode::PreferredSize ? LayoutRebuilder::preferredWidth(*self)
                                                              : LayoutRebuilder::minWidth(*self));
    if (verticalFit_ != FitMode::Unconstrained)
        rt->setHeight(verticalFit_ == FitMode::PreferredSize ? LayoutRebuilder::preferredHeight(*self)
                                                             : LayoutRebuilder::minHeight(*self));
}

void ContentSizeFitter::serialize(FieldBinder& b) {
    // The order must match FitMode, because enumField uses the enum value as the index into these
    // names.
    static constexpr std::array kModes{"Unconstrained", "MinSize", "PreferredSize"};
    enumField(b, "horizontalFit", horizontalFit_, kModes);
    enumField(b, "verticalFit", verticalFit_, kModes);
}

}  // namespace engine
