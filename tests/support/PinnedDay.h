#pragma once
// What the app reads of the outside world, pinned for tests: pibo-server's clock and kind of day,
// and the device's local clock. Every test then sees a school day at 14:00 in UTC+8 (no timed
// activity due, no task guide after the day schedule), whatever the date and hour it runs at.
#include <httplib.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

namespace pibo::test {

constexpr long long kUtc8 = 8 * 3600;
constexpr int kPinnedHour = 14;

// 14:00 in UTC+8 of the day the test runs on, as Unix seconds. The day itself stays today's,
// since the seeds (signed in today, eaten today) are read against it.
inline long long pinnedServiceTime() {
    const long long local = (long long)std::time(nullptr) + kUtc8;
    return local - local % 86400 + kPinnedHour * 3600 - kUtc8;
}

// The device's wall clock: the same moment as the service's, running on with the engine clock.
inline std::tm pinnedLocalTime(double secondsSinceStart) {
    const std::time_t t = std::time_t(pinnedServiceTime() + kUtc8 + (long long)secondsSinceStart);
    std::tm out{};
    gmtime_r(&t, &out);
    return out;
}

// Pins the server's clock (running on from 14:00, or frozen) and makes every date a school day.
// Returns an empty string, or what went wrong.
inline std::string pinServerDay(httplib::Client& admin, bool frozen = false, long long time = pinnedServiceTime()) {
    auto clock =
        admin.Post("/__admin/clock", nlohmann::json{{"time", time}, {"frozen", frozen}}.dump(), "application/json");
    if (!clock || clock->status != 200) return "the server's clock was not set";
    auto day = admin.Post("/__admin/daykind", nlohmann::json{{"kind", "1"}}.dump(), "application/json");
    if (!day || day->status != 200) return "the server's kind of day was not set";
    return "";
}

}  // namespace pibo::test
