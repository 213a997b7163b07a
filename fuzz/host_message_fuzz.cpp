// Every message the Android host sends into the app, with any payload. The first byte picks the
// message (and, for the speech messages, whether voice mode's state is on); the rest is the
// payload. Requests a message starts are answered with a small success reply.
#include <cstdint>
#include <string>

#include "app/frame/GlobalConfig.h"
#include "engine/host/HostBridge.h"
#include "fuzz/support/AppHarness.h"

namespace {

struct Message {
    const char* receiver;
    const char* method;
};
constexpr Message kMessages[] = {
    {"ReceiveAndroidSetting", "HostMethod"}, {"ReceiveAndroidSetting", "UpdateXgdk"},
    {"ReceiveAndroidSetting", "XFYunMsg"},   {"ReceiveAndroidSetting", "CallbackSendAudioLength"},
    {"BaiduWakeUp", "WakeupResult"},         {"BaiduWakeUp", "GetAsrStatus"},
    {"BaiduWakeUp", "RecognResultTem"},      {"BaiduWakeUp", "RecognResult"},
};
constexpr size_t kCount = sizeof kMessages / sizeof kMessages[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    auto& h = pibo::fuzz::AppHarness::get();
    const Message& m = kMessages[data[0] % kCount];
    bool wakeup = (data[0] / kCount) % 2 == 1;
    pibo::GlobalConfig::Instance()->changeGameState(wakeup ? pibo::GameState::WAKEUP : pibo::GameState::NORMAL);
    h.answerWith(engine::InProcessReply::ok(R"({"code":200,"data":{"is_dk":1,"pcoin":"5"},"msg":"SUCCESS"})"));
    h.engine().host().post(m.receiver, m.method, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    h.settle(20);
    h.offline();
    pibo::GlobalConfig::Instance()->changeGameState(pibo::GameState::NORMAL);
    return 0;
}
