/*
 * Sends the backend's form posts and GETs through the current engine's HTTP client and interprets
 * the reply texts. Callers build an address from a configured host, post to it, then read the
 * reply either as a JSON envelope or by searching the raw text for markers. Nothing is kept
 * between calls.
 */
#include "app/frame/BackendApi.h"

#include "app/frame/AppConfig.h"
#include "engine/core/Engine.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"

namespace pibo {

BackendReply BackendReply::parse(const std::string& text) {
    BackendReply r;
    Json j = engine::parseJsonOrDiscarded(text);
    if (j.is_discarded() || !j.is_object()) return r;
    r.parsed = true;
    // The code may be a number or a string: 200 and "200" both give 200, while "abc" gives 0. A
    // missing code or one of another type leaves -1, so ok() stays false.
    if (auto c = j.find("code"); c != j.end()) {
        if (c->is_number_integer())
            r.code = c->get<int>();
        else if (c->is_string())
            r.code = std::atoi(c->get<std::string>().c_str());
    }
    if (auto d = j.find("data"); d != j.end()) r.data = *d;
    if (auto m = j.find("msg"); m != j.end() && m->is_string()) r.msg = m->get<std::string>();
    return r;
}

std::shared_ptr<engine::HttpRequest> BackendApi::Post(const std::string& url, const FormFields& fields) {
    auto req = engine::HttpRequest::post(url);
    for (auto& [k, v] : fields) req->field(k, v);
    return engine::Engine::current().http().send(req);
}

std::shared_ptr<engine::HttpRequest> BackendApi::PostWithToken(const std::string& url, const std::string& token,
                                                               const FormFields& fields) {
    FormFields all;
    all.reserve(fields.size() + 1);
    // The token is sent even when empty, and Post keeps this order.
    all.emplace_back("token", token);
    all.insert(all.end(), fields.begin(), fields.end());
    return Post(url, all);
}

std::shared_ptr<engine::HttpRequest> BackendApi::Get(const std::string& url, engine::ReplyKind kind) {
    return engine::Engine::current().http().send(engine::HttpRequest::get(url, kind));
}

// The first match wins: a text holding both "-200" and "-1" reads as TokenInvalid.
RawMarker BackendApi::ReadMarker(const std::string& text) {
    if (text.find("SUCCESS") != std::string::npos) return RawMarker::Success;
    if (text.find("-200") != std::string::npos) return RawMarker::TokenInvalid;
    if (text.find("-1") != std::string::npos) return RawMarker::BadAccount;
    return RawMarker::Other;
}

bool BackendApi::DropsInvalidToken(const std::string& caller, const std::string& text) {
    if (ReadMarker(text) != RawMarker::TokenInvalid) return false;
    engine::Log::log(caller, ">>>", text);
    return true;
}

// Host and path are joined without a separator, so the slash must come from one of them.
std::string BackendApi::MainHostUrl(const std::string& path) { return AppConfig::Instance()->mainHost() + path; }

std::string BackendApi::SecondHostUrl(const std::string& path) { return AppConfig::Instance()->secondHost() + path; }

}  // namespace pibo
