/*
 * Binds the colour and ray-cast flag for derived classes to build on.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/FieldBinder.h"

namespace engine {

void Graphic::serialize(FieldBinder& b) {
    b.field("color", color_);
    b.field("raycastTarget", raycastTarget_);
}

}  // namespace engine
