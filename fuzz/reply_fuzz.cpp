// Replies of each endpoint family the app reads, with any body. The first byte picks the family
// (the call that sends its request), the second how the reply arrives (status, pieces, a cut
// connection, an audio type); the rest is the body. Every request the call makes, and those it
// leads to, get that reply.
#include <cstdint>
#include <functional>
#include <string>

#include "app/conversation/AIController.h"
#include "app/conversation/AIImplement.h"
#include "app/conversation/ToWord.h"
#include "app/conversation/YiyanUIMgr.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/UIManager.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/OneDayMgr.h"
#include "engine/host/HostBridge.h"
#include "engine/ui/InputField.h"
#include "fuzz/support/AppHarness.h"

namespace {

using pibo::fuzz::AppHarness;

const std::function<void(AppHarness&)> kFamilies[] = {
    // The habit count and coins of the fixed backend paths.
    [](AppHarness& h) { h.engine().host().post("ReceiveAndroidSetting", "UpdateXgdk", "1"); },
    // The older user-info endpoint, read by its raw markers and onto the user record.
    [](AppHarness&) {
        if (auto* p = pibo::PlayerInfo::Instance()) p->refreshPlayerInfo();
    },
    // The growth summary of the newer envelope.
    [](AppHarness&) {
        if (auto* u = pibo::UserFirstInfo::Instance()) u->reqData(pibo::GlobalConfig::Instance()->GetToken(), {});
    },
    // An attribute change, answered by the new record.
    [](AppHarness&) {
        if (auto* p = pibo::PlayerInfo::Instance()) p->actPoint("hp", 1);
    },
    // A keyword utterance: the interaction the backend picks.
    [](AppHarness& h) {
        pibo::GlobalConfig::Instance()->changeGameState(pibo::GameState::WAKEUP);
        h.engine().host().post("BaiduWakeUp", "RecognResult", R"({"best_result":"做运动"})");
    },
    // A Tuling text turn.
    [](AppHarness&) {
        if (auto* ui = pibo::UIManager::Instance())
            if (auto field = ui->tuLinApi.lock()) field->setTextWithoutNotify("你好");
        pibo::AIImplement::Instance()->GetTuLinApi();
    },
    // A line said with the reply frame: synthesis and its audio.
    [](AppHarness&) { pibo::AIController::Instance()->TuLinWTV("今天天气真好"); },
    // The large-model chat: the conversation id and the streamed answer.
    [](AppHarness&) {
        if (auto* y = pibo::YiyanUIMgr::Instance()) y->YiyanPlugin("讲个故事");
    },
    // The calendar service's time and kind of day.
    [](AppHarness&) {
        if (auto* d = pibo::OneDayMgr::getActiveInst()) d->getTime();
    },
    // Cloud recognition of a recording.
    [](AppHarness&) {
        if (auto* t = pibo::ToWord::Instance()) t->startTask(t->GetAudioString(t->baiduAPI, {}));
    },
};
constexpr size_t kCount = sizeof kFamilies / sizeof kFamilies[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto& h = AppHarness::get();
    h.answerWith(pibo::fuzz::replyFrom(data[1], std::string(reinterpret_cast<const char*>(data) + 2, size - 2)));
    kFamilies[data[0] % kCount](h);
    h.settle(40);
    h.offline();
    if (auto* y = pibo::YiyanUIMgr::Instance()) y->StopChat();
    pibo::GlobalConfig::Instance()->changeGameState(pibo::GameState::NORMAL);
    h.settle(2);
    return 0;
}
