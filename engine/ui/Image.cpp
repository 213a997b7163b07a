/*
 * Binds an image's authored fields and keeps its fill amount within 0 to 1.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/ui/EnumField.h"

namespace engine {

ENGINE_COMPONENT(Image)

void Image::setFillAmount(float f) {
    // NaN would pass through clamp unchanged, so the old amount is kept.
    if (std::isnan(f)) return;
    fillAmount_ = std::clamp(f, 0.f, 1.f);
}

void Image::serialize(FieldBinder& b) {
    Graphic::serialize(b);
    b.field("sprite", sprite_);
    enumField(b, "imageType", type_, std::array{"Simple", "Sliced", "Tiled", "Filled"});
    enumField(b, "fillMethod", fillMethod_, std::array{"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"});
    b.field("fillOrigin", fillOrigin_);
    b.field("fillClockwise", fillClockwise_);
    b.field("fillAmount", fillAmount_);
    // The field was read straight into the member, past the setter's checks. Starting again from 1
    // makes an authored NaN end as a full image, while 1.7 becomes 1.
    if (b.reading()) {
        const float f = fillAmount_;
        fillAmount_ = 1;
        setFillAmount(f);
    }
}

}  // namespace engine
