#include "app/conversation/YoudaoTtsManager.h"

#include "app/frame/BackendApi.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

std::string YoudaoTtsManager::APP_KEY;
std::string YoudaoTtsManager::APP_SECRET;

void YoudaoTtsManager::Init() { startTask(GetYoudaoInfo()); }

void YoudaoTtsManager::setKeys(std::string appKey, std::string appSecret) {
    if (!APP_KEY.empty()) engine::Log::removeSecret(APP_KEY);
    if (!APP_SECRET.empty()) engine::Log::removeSecret(APP_SECRET);
    APP_KEY = std::move(appKey);
    APP_SECRET = std::move(appSecret);
    engine::Log::addSecret(APP_KEY);
    engine::Log::addSecret(APP_SECRET);
}

engine::FrameTask YoudaoTtsManager::GetYoudaoInfo() {
    auto req = BackendApi::Get(BackendApi::MainHostUrl(kInfoPath));
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        engine::Log::error(">>>there is an error in getYdInfo...", req->error());
        co_return;
    }
    // The reply carries the credentials: it is read here and never logged, not even when it is
    // malformed.
    Json reply = Json::parse(req->text(), nullptr, false);
    const Json* data = nullptr;
    if (reply.is_object())
        if (auto d = reply.find("data"); d != reply.end() && d->is_array()) data = &*d;
    if (!data) {
        engine::Log::error(">>>there is an error in getYdInfo...the reply holds no list of keys");
        co_return;
    }
    std::string appKey, appSecret;
    for (auto& e : *data) {
        if (!e.is_object()) continue;
        auto tag = e.find("only_tag");
        auto value = e.find("value");
        if (tag == e.end() || value == e.end() || !tag->is_string() || !value->is_string()) continue;
        if (*tag == "youdao_app_id")
            appKey = value->get<std::string>();
        else if (*tag == "youdao_secret_key")
            appSecret = value->get<std::string>();
    }
    // Half a pair cannot sign a request; keep the keys empty rather than claim success.
    if (appKey.empty() || appSecret.empty()) {
        std::string missing = appKey.empty() ? "youdao_app_id" : "";
        if (appSecret.empty()) missing += missing.empty() ? "youdao_secret_key" : " and youdao_secret_key";
        engine::Log::error(">>>there is an error in getYdInfo...the reply lacks ", missing);
        co_return;
    }
    setKeys(std::move(appKey), std::move(appSecret));
    engine::Log::log(">>>get the yd_info success");
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::YoudaoTtsManager)
