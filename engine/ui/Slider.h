#pragma once
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

// A value between minValue and maxValue (either may be the larger); values are clamped, and
// rounded with wholeNumbers. A value that is not a number is ignored.
class Slider : public Selectable {
public:
    UiEvent<float> onValueChanged;

    float value() const { return value_; }
    void setValue(float v) { set(v, true); }
    void setValueWithoutNotify(float v) { set(v, false); }
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    // Re-clamps the value and notifies when that changes it.
    void setMinValue(float v);
    void setMaxValue(float v);
    bool wholeNumbers() const { return wholeNumbers_; }
    void setWholeNumbers(bool on);
    // 0..1 between min and max (0 when they are equal).
    float normalizedValue() const;
    void setNormalizedValue(float t);

    // The child dragging the handle to `v`.
    bool slideTo(float v);

    void serialize(FieldBinder& b) override;

private:
    float clamp(float v) const;
    void set(float v, bool notify);

    float min_ = 0, max_ = 1;
    bool wholeNumbers_ = false;
    float value_ = 0;
};

}  // namespace engine
