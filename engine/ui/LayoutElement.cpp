/*
 * Binds the layout overrides to their serialized names; the values are plain data, read by
 * LayoutRebuilder when it measures an object.
 */
#include "engine/ui/LayoutElement.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/FieldBinder.h"

namespace engine {

ENGINE_COMPONENT(LayoutElement)

void LayoutElement::serialize(FieldBinder& b) {
    b.field("minWidth", minWidth);
    b.field("minHeight", minHeight);
    b.field("preferredWidth", preferredWidth);
    b.field("preferredHeight", preferredHeight);
    b.field("ignoreLayout", ignoreLayout);
}

}  // namespace engine
