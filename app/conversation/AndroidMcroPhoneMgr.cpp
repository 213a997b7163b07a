#include "app/conversation/AndroidMcroPhoneMgr.h"

#include "app/conversation/AIImplement.h"
#include "engine/core/Engine.h"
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

void AndroidMcroPhoneMgr::StartRecoding() {
    if (!m_Android) Init();
    if (!m_Android) return;
    try {
        engine::HostValue path = engine::Engine::current().host().call(*m_Android, "startRecording");
        if (path.isString()) fileNameTem = path.asString();
    } catch (const std::exception& e) {
        engine::Log::error("AndroidMcroPhoneMgr>>>startRecording failed: ", e.what());
    }
}

void AndroidMcroPhoneMgr::StopRecoding() {
    if (!m_Android) return;
    try {
        engine::Engine::current().host().call(*m_Android, "stopRecording");
    } catch (const std::exception& e) {
        engine::Log::error("AndroidMcroPhoneMgr>>>stopRecording failed: ", e.what());
        return;
    }
    if (!fileNameTem) return;
    auto host = m_Android;
    AIImplement::Instance()->RecordAndReques(*fileNameTem, [host] {
        try {
            engine::Engine::current().host().call(*host, "deleteAudioFile");
        } catch (const std::exception& e) {
            engine::Log::error("AndroidMcroPhoneMgr>>>deleteAudioFile failed: ", e.what());
        }
    });
}

}  // namespace pibo
