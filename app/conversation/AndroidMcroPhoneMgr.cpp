/*
 * Bridges hold-to-talk to a recorder object that lives on the host side. Init caches the host
 * activity and the recorder instance, so it has to run before a recording can start. Later calls
 * go through recorder(), which throws when no instance is cached, so the callers' catch blocks
 * treat a missing plug-in like a failed call. A press stores the file name the host returns; the
 * release stops recording and passes that name to recordedTurn together with a cleanup step.
 */
#include "app/conversation/AndroidMcroPhoneMgr.h"

#include "app/frame/PopupManager.h"
#include "engine/core/Engine.h"
#include "engine/device/Device.h"
#include "engine/host/HostBridge.h"
#include "engine/host/HostError.h"
#include "engine/log/Log.h"

namespace pibo {

void AndroidMcroPhoneMgr::Init() {
    androidJC = kActivityClass;
    jc = kRecorderClass;
    auto& host = engine::Engine::current().host();
    try {
        m_AndroidPluginObj = host.getStaticField(androidJC, "currentActivity").asObject();
        engine::HostValue instance = host.callStatic(jc, "getInstance");
        if (!instance.isObject()) {
            // Dropping the old handle makes later recorder() calls throw instead of reaching a
            // stale instance.
            m_Android.reset();
            engine::Log::error("Mrotest class ini failure");
            return;
        }
        m_Android = instance.asObject();
        host.call(*m_Android, "InitMroTest", {engine::HostValue(*m_AndroidPluginObj)});
        engine::Log::log("和testmro交互成功!");
    } catch (const std::exception& e) {
        engine::Log::error("AndroidMcroPhoneMgr>>>init failed: ", e.what());
    }
}

engine::HostValue AndroidMcroPhoneMgr::recorder(const std::string& method, const engine::HostArgs& args) {
    if (!m_Android) throw engine::HostError("the recorder plug-in is not connected");
    return engine::Engine::current().host().call(*m_Android, method, args);
}

void AndroidMcroPhoneMgr::StartRecoding() {
    if (!engine::Engine::current().device().hasMicrophonePermission()) {
        if (auto* pm = PopupManager::Instance()) pm->ToastMsg("请在设置中打开麦克风权限");
        return;
    }
    try {
        engine::HostValue path = recorder("startRecording");
        if (!path.isString()) throw engine::HostError("startRecording gave no file name");
        fileNameTem = path.asString();
    } catch (const std::exception& e) {
        engine::Log::error("AndroidMcroPhoneMgr>>>StartRecoding>>>failed,caused by ", e.what());
    }
}

void AndroidMcroPhoneMgr::EndRecoding() {
    if (!engine::Engine::current().device().hasMicrophonePermission()) return;
    try {
        // A failed stop is only logged; the turn is still attempted with the stored file name.
        recorder("stopRecording");
    } catch (const std::exception& e) {
        engine::Log::error("AndroidMcroPhoneMgr>>>EndRecoding>>>stopRecording failed,caused by ", e.what());
    }
    if (!fileNameTem) return;
    // A copy, so that the completion keeps this turn's name even if a later press overwrites
    // fileNameTem.
    const std::string file = *fileNameTem;
    // The manager may be replaced (a fresh start) before the turn ends.
    auto onComplete = [file] {
        engine::Log::log(file);
        try {
            Instance()->recorder("deleteAudioFile");
        } catch (const std::exception& e) {
            engine::Log::error("AndroidMcroPhoneMgr>>>deleteAudioFile failed,caused by ", e.what());
        }
    };
    bool started = false;
    try {
        // An empty recordedTurn short-circuits to false, so a pipeline that is not installed, a
        // refused turn and a thrown exception end in the same error line below.
        started = recordedTurn && recordedTurn(file, onComplete);
    } catch (const std::exception& e) {
        engine::Log::error("AndroidMcroPhoneMgr>>>EndRecoding>>>", e.what());
    }
    if (!started) engine::Log::error("读取安卓音频失败");
}

int AndroidMcroPhoneMgr::getAudioDuration(const std::string& url) {
    try {
        engine::HostValue v = recorder("getAudioDuration", {engine::HostValue(url)});
        // A reply of another type counts as 0, like a failed call.
        return v.isInt() ? v.asInt() : 0;
    } catch (const std::exception& e) {
        engine::Log::error("AndroidMcroPhoneMgr>>>getAudioDuration failed,caused by ", e.what());
        return 0;
    }
}

}  // namespace pibo
