/*
 * Wraps the calls from the app into the Android activity that hosts it. Init() has to run first,
 * as it stores the activity that every later host call uses. Host exceptions are caught here and
 * become a log line plus false or an empty string, so callers need no try block of their own.
 */
#include "app/startup/ReturnToApp.h"

#include "app/frame/GlobalConfig.h"
#include "app/startup/LoadSceneMgr.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/host/HostBridge.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {
engine::HostBridge& host() { return engine::Engine::current().host(); }
}  // namespace

void ReturnToApp::Init() {
    try {
        activity_ = host().getStaticField("com.unity3d.player.UnityPlayer", "currentActivity").asObject();
        engine::Log::log("the connection with android is success!");
    } catch (const std::exception& e) {
        // Drops an activity kept from an earlier Init, so connected() reports the latest attempt.
        activity_.reset();
        engine::Log::error("the connection with android is failed,error:", e.what());
    }
}

// True means that the host method was called and did not throw, not that the screen or installer
// it opens has finished its work.
bool ReturnToApp::callActivity(const std::string& method, const engine::HostArgs& args) {
    if (!activity_) {
        engine::Log::error("ReturnToApp>>> no host activity for ", method);
        return false;
    }
    try {
        host().call(*activity_, method, args);
        return true;
    } catch (const std::exception& e) {
        engine::Log::error("ReturnToApp>>>", method, " failed: ", e.what());
        return false;
    }
}

void ReturnToApp::jumpMain(int screen) { callActivity("jumpMain", {engine::HostValue(screen)}); }

// With the host's login, the flag is set before the activity is tested, so it stays set even when
// no jump follows. Otherwise the app's own login scene is loaded and the host is not involved.
void ReturnToApp::JumpLogin() {
    if (GlobalConfig::Instance()->isUseASLogin) {
        engine::Log::log("try to get in android login scene");
        LoadSceneMgr::flags().isAndCon = true;
        if (!activity_) {
            engine::Log::log("please check globalconfig's isUseASLogin is true");
            return;
        }
        callActivity("jumpLogin");
    } else {
        engine::Log::log("the developer login is used: loading LoginScene");
        engine::Engine::current().scenes().loadScene("LoginScene");
    }
}

bool ReturnToApp::installApk(const std::string& path) { return callActivity("installApk", {engine::HostValue(path)}); }

void ReturnToApp::reload() { callActivity("reload"); }

// Asks the package manager for this app's own package, with 0 meaning no extra flags. An empty
// result is compared like any other by UpdateVersionMgr, so it differs from every non-empty
// published version.
std::string ReturnToApp::versionName() {
    if (!activity_) return {};
    try {
        auto pm = host().call(*activity_, "getPackageManager");
        auto name = host().call(*activity_, "getPackageName");
        auto info = host().call(pm, "getPackageInfo", {name, engine::HostValue(0)});
        return host().getField(info, "versionName").asString();
    } catch (const std::exception& e) {
        engine::Log::error("ReturnToApp>>>versionName failed: ", e.what());
        return {};
    }
}

}  // namespace pibo
