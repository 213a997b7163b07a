#pragma once
#include <ctime>

#include "app/frame/MonoSington.h"

namespace pibo {

// The sky of the time-of-day background: type 1 until noon, 2 in the afternoon, 3 from 18:00.
class SetupBgByTimeCtrl : public MonoSington<SetupBgByTimeCtrl> {
public:
    // An instant from the backend, read on the clock of UTC+8.
    void setup(long long unixSeconds);
    // The device's local time.
    void setup(const std::tm& localNow);
    void updateBg(int t);
    // The sky type of time of day `t` (hours * 100 + minutes).
    static int skyType(int t);
};

}  // namespace pibo
