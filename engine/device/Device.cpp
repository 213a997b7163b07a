/*
 * Holds the phone's state in memory for the app to read and for the player or a test to change.
 * Permission records are made on first write. A request either takes its preset answer on the spot
 * or parks its callback until answerPendingRequests settles it. The microphone calls back into
 * this device to learn whether it may record.
 */
#include "engine/device/Device.h"

#include <sys/stat.h>

#include <filesystem>

#include "engine/device/Uuid.h"

namespace engine {

Device::Device(std::string dataDirectory)
    : dataDirectory_(std::move(dataDirectory)),
      uniqueId_(Uuid::random()),
      microphone_([this] { return hasMicrophonePermission(); }) {
    permission(kMicrophone).granted = true;
}

bool Device::ensureDataDirectory() const {
    if (dataDirectory_.empty()) return false;
    std::error_code ec;
    // A directory that already exists keeps its mode; only one created below is set to 0700. The
    // error_code overloads turn a file system failure into false instead of an exception.
    if (std::filesystem::is_directory(dataDirectory_, ec)) return true;
    if (!std::filesystem::create_directories(dataDirectory_, ec)) return false;
    // The audio cache, bundles and settings (with the login token) live here.
    ::chmod(dataDirectory_.c_str(), 0700);
    return true;
}

Device::Permission& Device::permission(std::string_view name) {
    auto it = permissions_.find(name);
    if (it == permissions_.end()) it = permissions_.emplace(std::string(name), Permission{}).first;
    return it->second;
}

// Looks up without creating a record, so a name never seen before reads as denied and leaves the
// map unchanged.
bool Device::hasPermission(std::string_view name) const {
    auto it = permissions_.find(name);
    return it != permissions_.end() && it->second.granted;
}

void Device::setPermission(std::string_view name, bool granted) { permission(name).granted = granted; }

void Device::setRequestAnswer(std::string_view name, std::optional<bool> answer) { permission(name).answer = answer; }

void Device::requestPermission(std::string_view name, std::function<void(bool)> done) {
    auto& p = permission(name);
    ++p.requests;
    if (!p.answer) {
        p.pending.push_back(std::move(done));
        return;
    }
    p.granted = *p.answer;
    if (done) done(p.granted);
}

size_t Device::answerPendingRequests(std::string_view name, bool granted) {
    auto& p = permission(name);
    p.granted = granted;
    // Moved out before the callbacks run: one that requests the same permission again joins the
    // fresh list and waits for the next answer, instead of growing the vector being walked.
    auto pending = std::move(p.pending);
    p.pending.clear();
    for (auto& done : pending)
        if (done) done(granted);
    return pending.size();
}

int Device::requestCount(std::string_view name) const {
    auto it = permissions_.find(name);
    return it == permissions_.end() ? 0 : it->second.requests;
}

void Device::vibrate() {
    ++vibrations_;
    if (onVibrate) onVibrate();
}

void Device::setScreenSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    screenWidth_ = width;
    screenHeight_ = height;
}

std::tm Device::localTime() const {
    if (localClock_) return localClock_();
    std::time_t now = std::time(nullptr);
    std::tm out{};
    localtime_r(&now, &out);
    return out;
}

}  // namespace engine
