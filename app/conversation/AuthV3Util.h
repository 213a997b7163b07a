#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pibo {

// Signing of Youdao requests (the v3 scheme).
class AuthV3Util {
public:
    using Params = std::vector<std::pair<std::string, std::string>>;

    // Adds "appKey", "salt" (a new UUID), "curtime" (UTC seconds), "signType" and "sign".
    static void addAuthParams(const std::string& appKey, const std::string& appSecret, Params& params);
    static std::string calculateSign(const std::string& appKey, const std::string& appSecret, const std::string& q,
                                     const std::string& salt, const std::string& curtime);
    // q itself up to 20 UTF-16 units; else its first 10 units, its length and its last 10 units.
    static std::string getInput(const std::optional<std::string>& q);
    // SHA-256 of the UTF-8 bytes as 64 upper-case hex digits.
    static std::string encrypt(const std::string& text);
};

}  // namespace pibo
