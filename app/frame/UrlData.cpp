/*
 * Reads four address lists from the "urlData" section and finds an address by using an enum value
 * as its position. The order of entries in the configuration must therefore match the enums:
 * UrlKey::UserInfo is 1 and reads the second entry of apiUrls.
 */
#include "app/frame/UrlData.h"

#include "engine/log/Log.h"

namespace pibo {

namespace {
std::vector<std::string> list(const Json& j, const char* key) {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    // An entry that is not a string becomes an empty one instead of being dropped, so later
    // positions do not shift: in ["a", 5, "c"], index 2 is still "c".
    for (auto& v : *it) out.push_back(v.is_string() ? v.get<std::string>() : std::string());
    return out;
}

// A list absent from the configuration is empty, so any lookup in it ends in the error branch; the
// name serves only to identify the list in the log.
std::string at(const std::vector<std::string>& v, int i, const char* name) {
    if (i < 0 || size_t(i) >= v.size()) {
        engine::Log::error(std::string("UrlData>>> no entry ") + std::to_string(i) + " in " + name);
        return {};
    }
    return v[size_t(i)];
}
}  // namespace

UrlData UrlData::fromConfig(const AppConfig& cfg) {
    Json j = cfg.section("urlData");
    UrlData d;
    d.appUrls = list(j, "appUrls");
    d.ExpUrls = list(j, "ExpUrls");
    d.apiUrls = list(j, "apiUrls");
    d.apiNewUrls = list(j, "apiNewUrls");
    return d;
}

std::string UrlData::Get(UrlKey k) const { return at(apiUrls, int(k), "apiUrls"); }
std::string UrlData::Get(NewUrlKey k) const { return at(apiNewUrls, int(k), "apiNewUrls"); }
std::string UrlData::Get(AppKey k) const { return at(appUrls, int(k), "appUrls"); }
std::string UrlData::Get(ExpKey k) const { return at(ExpUrls, int(k), "ExpUrls"); }

}  // namespace pibo
