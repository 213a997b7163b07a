/*
 * Keeps a number within two bounds. Setters end in set(), which clamps, stores and then notifies,
 * while loading writes the fields directly and repairs them afterwards.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"

namespace engine {

ENGINE_COMPONENT(Slider)

float Slider::clamp(float v) const {
    // std::clamp needs its lower bound first, and the two limits may be given in either order.
    v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    return wholeNumbers_ ? std::round(v) : v;
}

void Slider::set(float v, bool notify) {
    if (std::isnan(v)) return;
    v = clamp(v);
    // An unchanged value raises no event, which also ends the recursion when a handler sets the
    // same value again.
    if (v == value_) return;
    value_ = v;
    auto keep = keepAlive();
    if (notify) onValueChanged.invoke(value_);
}

void Slider::setMinValue(float v) {
    if (std::isnan(v)) return;
    min_ = v;
    set(value_, true);
}

void Slider::setMaxValue(float v) {
    if (std::isnan(v)) return;
    max_ = v;
    set(value_, true);
}

void Slider::setWholeNumbers(bool on) {
    wholeNumbers_ = on;
    set(value_, true);
}

float Slider::normalizedValue() const {
    if (max_ == min_) return 0;
    // Works for reversed limits too: from 10 to 0, a value of 7.5 gives -2.5 / -10 = 0.25.
    return (value_ - min_) / (max_ - min_);
}

void Slider::setNormalizedValue(float t) {
    if (std::isnan(t)) return;
    set(lerp(min_, max_, std::clamp(t, 0.f, 1.f)), true);
}

bool Slider::slideTo(float v) {
    if (!acceptsInput()) return false;
    set(v, true);
    return true;
}

void Slider::serialize(FieldBinder& b) {
    Selectable::serialize(b);
    b.field("minValue", min_);
    b.field("maxValue", max_);
    b.field("wholeNumbers", wholeNumbers_);
    b.field("value", value_);
    onValueChanged.serialize(b, "onValueChanged");
    if (b.reading()) {
        if (std::isnan(min_)) min_ = 0;
        if (std::isnan(max_)) max_ = 1;
        value_ = std::isnan(value_) ? clamp(min_) : clamp(value_);
    }
}

}  // namespace engine
