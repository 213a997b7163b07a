#include "app/conversation/AndroidMcroPhoneMgr.h"

#include "engine/core/Engine.h"
#include "engine/host/HostBridge.h"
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

}  // namespace pibo
