/*
 * Keeps the login token in step between the settings store, the Ttoken copy and the log's mask.
 */
#include "app/frame/GlobalConfig.h"

#include "app/frame/AppConfig.h"
#include "engine/core/Engine.h"
#include "engine/log/Log.h"
#include "engine/store/SettingsStore.h"

namespace pibo {

namespace {
const char* kTokenKey = "token";
}

GlobalConfig::GlobalConfig() : isUseASLogin(AppConfig::Instance()->isUseASLogin()) {}

std::string GlobalConfig::GetToken() {
    std::string t = engine::Engine::current().settings().getString(kTokenKey, "");
    // Passing the stored value through SetToken refreshes Ttoken and masks a token that was saved
    // in an earlier run.
    SetToken(t);
    return t;
}

void GlobalConfig::SetToken(const std::string& token) {
    if (!token.empty()) engine::Log::addSecret(token);  // masked in every log line from now on
    Ttoken = token;
    auto& store = engine::Engine::current().settings();
    if (store.getString(kTokenKey, "") != token) store.setString(kTokenKey, token);
}

}  // namespace pibo
