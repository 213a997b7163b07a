#include "app/frame/AppConfig.h"

#include <fstream>
#include <sstream>

#include "engine/log/Log.h"

namespace pibo {

namespace {
Json substitute(const Json& j, const std::string& backend) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        const std::string key = "{backend}";
        for (size_t p = s.find(key); p != std::string::npos; p = s.find(key, p + backend.size()))
            s.replace(p, key.size(), backend);
        return s;
    }
    if (j.is_array() || j.is_object()) {
        Json out = j;
        for (auto it = out.begin(); it != out.end(); ++it) *it = substitute(*it, backend);
        return out;
    }
    return j;
}
}  // namespace

AppConfig::AppConfig() { load(std::string(PIBO_CONFIG_DIR) + "/app.json"); }

bool AppConfig::load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    Json j = Json::parse(ss.str(), nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = "invalid JSON in " + path;
        return false;
    }
    loadJson(std::move(j));
    return true;
}

void AppConfig::loadJson(Json j) {
    root_ = std::move(j);
    registerSecrets();
}

void AppConfig::registerSecrets() const {
    // Service credentials must never show in a log line, whatever section they sit in.
    static const char* kSecretKeys[] = {"ak", "secret", "apiKey", "appSecret", "clientSecret", "client_Secret",
                                        "key", "appKey", "token", "cacheKey", "secretKey", "sign"};
    std::function<void(const Json&)> walk = [&](const Json& j) {
        if (!j.is_object()) return;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it->is_object()) {
                walk(*it);
                continue;
            }
            if (!it->is_string()) continue;
            for (const char* k : kSecretKeys)
                if (it.key() == k && it->get<std::string>().size() >= 6) engine::Log::addSecret(it->get<std::string>());
        }
    };
    walk(root_);
}

Json AppConfig::section(const std::string& name) const {
    auto it = root_.find(name);
    if (it == root_.end()) return Json::object();
    return substitute(*it, backend_);
}

std::string AppConfig::str(const std::string& sec, const std::string& key, const std::string& def) const {
    auto s = root_.find(sec);
    if (s == root_.end() || !s->is_object()) return def;
    auto v = s->find(key);
    if (v == s->end() || !v->is_string()) return def;
    return resolve(v->get<std::string>());
}

std::string AppConfig::resolve(const std::string& raw) const { return substitute(Json(raw), backend_).get<std::string>(); }

std::string AppConfig::platform() const { return root_.value("platform", std::string("android")); }

std::string AppConfig::dataDir() const { return root_.value("dataDir", std::string("data")); }

std::string AppConfig::cacheKey() const { return root_.value("cacheKey", std::string()); }

bool AppConfig::isUseASLogin() const { return root_.value("isUseASLogin", true); }

}  // namespace pibo
