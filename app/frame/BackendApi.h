#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/json/Json.h"
#include "engine/net/HttpRequest.h"

namespace pibo {

using Json = nlohmann::ordered_json;
using FormFields = std::vector<std::pair<std::string, std::string>>;

// The backend's reply envelope: {"code": 200, "data": ..., "msg": "..."}.
struct BackendReply {
    bool parsed = false;  // the text was a JSON object
    int code = -1;
    Json data;
    std::string msg;
    bool ok() const { return parsed && code == 200; }
    static BackendReply parse(const std::string& text);
};

// What the older endpoints answer in their raw text.
enum class RawMarker { Success, TokenInvalid, BadAccount, Other };

// The request style every backend call shares: URL-encoded form posts carrying "token".
class BackendApi {
public:
    // A form post with the fields in the given order.
    static std::shared_ptr<engine::HttpRequest> Post(const std::string& url, const FormFields& fields);
    // A form post for the logged-in child: "token" first, then the endpoint's own fields.
    static std::shared_ptr<engine::HttpRequest> PostWithToken(const std::string& url, const std::string& token,
                                                              const FormFields& fields = {});
    // A GET of a reply of the given kind (its size is capped by kind).
    static std::shared_ptr<engine::HttpRequest> Get(const std::string& url,
                                                    engine::ReplyKind kind = engine::ReplyKind::Json);
    // Reads the raw markers in the order callers test them: success, invalid token, bad account.
    static RawMarker ReadMarker(const std::string& text);
    // A reply that says the token is no longer valid: written to the debug log under `caller`
    // for the callers that only drop it. True when it was one.
    static bool DropsInvalidToken(const std::string& caller, const std::string& text);
    // A fixed path on one of the two backend hosts ("/api.php/User/userinfo").
    static std::string MainHostUrl(const std::string& path);
    static std::string SecondHostUrl(const std::string& path);
};

}  // namespace pibo
