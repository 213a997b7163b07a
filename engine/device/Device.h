#pragma once
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/device/Microphone.h"

namespace engine {

// The phone as the app sees it: data directory, runtime permissions, vibration, accelerometer,
// device id, screen. Headless, every value is set by the player or a test. Main thread only.
class Device {
public:
    static constexpr std::string_view kMicrophone = "android.permission.RECORD_AUDIO";

    explicit Device(std::string dataDirectory = {});
    // The microphone asks this device for its permission.
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // --- the app's persistent data directory ---
    const std::string& dataDirectory() const { return dataDirectory_; }
    void setDataDirectory(std::string path) { dataDirectory_ = std::move(path); }
    // Creates the directory (readable by its owner only) when it is missing; false on failure.
    bool ensureDataDirectory() const;

    // --- runtime permissions. The microphone starts granted; others start denied. ---
    bool hasPermission(std::string_view name) const;
    void setPermission(std::string_view name, bool granted);
    // What the user answers to a request: grant, deny, or nothing yet (pending until
    // answerPendingRequests). Granting by default.
    void setRequestAnswer(std::string_view name, std::optional<bool> answer);
    void requestPermission(std::string_view name, std::function<void(bool granted)> done = {});
    // Answers the pending requests for `name`; returns how many there were.
    size_t answerPendingRequests(std::string_view name, bool granted);
    int requestCount(std::string_view name) const;
    bool hasMicrophonePermission() const { return hasPermission(kMicrophone); }

    // --- the microphone (records only while the permission is granted) ---
    Microphone& microphone() { return microphone_; }

    // --- vibration ---
    void vibrate();
    int vibrationCount() const { return vibrations_; }
    std::function<void()> onVibrate;

    // --- accelerometer, in g ---
    Vec3 acceleration() const { return acceleration_; }
    void setAcceleration(Vec3 a) { acceleration_ = a; }
    void setAcceleration(float x, float y, float z) { acceleration_ = {x, y, z}; }

    // --- unique device id: a random UUID made once per device unless set ---
    const std::string& uniqueId() const { return uniqueId_; }
    void setUniqueId(std::string id) { uniqueId_ = std::move(id); }

    // --- the local wall clock: the system's unless set (a test or a script fixes the hour) ---
    std::tm localTime() const;
    void setLocalClock(std::function<std::tm()> clock) { localClock_ = std::move(clock); }

    // --- screen, in pixels ---
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    void setScreenSize(int width, int height);
    // Pixels per inch: the distance unit of the gestures.
    float screenDpi() const { return screenDpi_; }
    void setScreenDpi(float dpi) { screenDpi_ = dpi > 0 ? dpi : screenDpi_; }
    bool keepScreenOn() const { return keepScreenOn_; }
    void setKeepScreenOn(bool on) { keepScreenOn_ = on; }

private:
    struct Permission {
        bool granted = false;
        std::optional<bool> answer = true;
        int requests = 0;
        std::vector<std::function<void(bool)>> pending;
    };
    Permission& permission(std::string_view name);

    std::string dataDirectory_;
    std::map<std::string, Permission, std::less<>> permissions_;
    int vibrations_ = 0;
    Vec3 acceleration_{0, 0, -1};
    std::string uniqueId_;
    int screenWidth_ = 1080;
    int screenHeight_ = 1920;
    float screenDpi_ = 400;  // a 5.5-inch 1080 x 1920 phone
    bool keepScreenOn_ = false;
    Microphone microphone_;
    std::function<std::tm()> localClock_;
};

}  // namespace engine
