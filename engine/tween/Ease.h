#pragma once
#include <string_view>

namespace engine {

// Easing curves: f(0) = 0 and f(1) = 1; Back and Elastic overshoot in between.
enum class Ease : unsigned char {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

// The eased value of t in [0, 1]; values outside are clamped, the end points are exact.
float easeValue(Ease e, float t);

// "OutBack" -> Ease::OutBack; false when the name is unknown.
bool easeFromName(std::string_view name, Ease& out);

}  // namespace engine
