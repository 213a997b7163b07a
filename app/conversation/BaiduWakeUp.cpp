#include "app/conversation/BaiduWakeUp.h"

#include <climits>

#include "app/character/AITalkSheets.h"
#include "app/frame/BackendApi.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

namespace pibo {

void BaiduWakeUp::Init() {
    auto* sheets = AITalkSheets::Instance();
    speechRecogKeysList = sheets->GetSpeechRecogKeys();
    baiduWakeupWordsList = sheets->GetBaiduWakeupWords();
    if (speechRecogKeysList.empty() || baiduWakeupWordsList.empty())
        engine::Log::warning("BaiduWakeUp>>>Init: the reaction-line table gave ", speechRecogKeysList.size(),
                             " keywords and ", baiduWakeupWordsList.size(), " greetings");
    speechStatus = 0;
    createCantalk();
    startTask(GetBDRecognInerval());
}

void BaiduWakeUp::createCantalk() {
    if (engine::alive(cantalk)) return;
    auto& eng = engine::Engine::current();
    engine::GameObject* canvas = eng.scenes().find("MainCanvas");
    if (!canvas) {
        engine::Log::error("BaiduWakeUp>>>Init: no MainCanvas in the scene, the listening bubble is not created");
        return;
    }
    auto bubble = eng.resources().instantiate(kCantalkPrefab, canvas);
    if (!bubble) {
        engine::Log::error("BaiduWakeUp>>>Init: the listening bubble ", kCantalkPrefab, " could not be created");
        return;
    }
    bubble->setActive(false);
    cantalk = bubble->weak();
}

engine::FrameTask BaiduWakeUp::GetBDRecognInerval() {
    auto req = BackendApi::Get(BackendApi::MainHostUrl(kIntervalPath));
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        engine::Log::error("BaiduWakeUp>>>GetBDRecognInerval failed: ", req->error());
        co_return;
    }
    BackendReply reply = BackendReply::parse(req->text());
    if (!reply.parsed || !reply.data.is_number_integer() || reply.data.get<long long>() < INT_MIN ||
        reply.data.get<long long>() > INT_MAX) {
        engine::Log::error("BaiduWakeUp>>>GetBDRecognInerval: no interval in the reply: ", req->text());
        co_return;
    }
    startrecogntime = reply.data.get<int>();
    engine::Log::log("BaiduWakeUp>>>recognition interval: ", startrecogntime);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::BaiduWakeUp)
