#pragma once
#include "engine/core/Component.h"

namespace pibo {

// Counts the triple taps of a series: each one within 10 seconds of the previous.
class ConTapCtrl : public engine::Component {
public:
    static constexpr double kSeriesGapSeconds = 10;

    int count = 0;

    // One more triple tap; the series ends 10 seconds after the last one.
    void OnConTap();
    void Clear() { count = 0; }
    int Count() const { return count; }
};

}  // namespace pibo
