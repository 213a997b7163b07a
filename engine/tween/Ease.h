#pragma once
#include <string_view>

namespace engine {

// Easing curves: f(0) = 0 and f(1) = 1; Back and Elastic overshoot in between.
enum class Ease : unsigned char {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The eased value of t in [0, 1]; values outside are clamped, the end points are exact.
float easeValue(Ease e, float t);

constexpr float kEaseBack = 1.70158f;  // overshoot of the Back curves (about 10 %)

// The curves the app's tweens use most, inline for the tween walk; t in [0, 1), unclamped.
// Every other curve goes through easeValue, which gives these the same values.
inline float easeCommon(Ease e, float t) {
    switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - (1 - t) * (1 - t) * (1 - t);
    case Ease::InBack: return (kEaseBack + 1) * t * t * t - kEaseBack * t * t;
    case Ease::OutBack: {
        const float u = t - 1;
        return 1 + (kEaseBack + 1) * u * u * u + kEaseBack * u * u;
    }
    default: return easeValue(e, t);
    }
}

// "OutBack" -> Ease::OutBack; false when the name is unknown.
bool easeFromName(std::string_view name, Ease& out);

}  // namespace engine
