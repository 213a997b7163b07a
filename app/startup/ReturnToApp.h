#pragma once
#include <optional>
#include <string>

#include "app/frame/Sington.h"
#include "engine/host/HostInterface.h"

namespace pibo {

// The calls into the Android host activity. Every failure is caught here and logged.
class ReturnToApp : public Sington<ReturnToApp> {
public:
    // Fetches the host activity once.
    void Init();
    bool connected() const { return activity_.has_value(); }

    // Host screens: 0 whispers, 1 contacts, 2 habits, 3 arena, 4 me.
    void jumpMain(int screen);
    // Back to the host's login (or the developer login when the host does not own it).
    void JumpLogin();
    bool installApk(const std::string& path);
    void reload();
    // The installed version name, empty when the host cannot tell.
    std::string versionName();

private:
    bool callActivity(const std::string& method, const engine::HostArgs& args = {});
    std::optional<engine::HostObject> activity_;
};

}  // namespace pibo
