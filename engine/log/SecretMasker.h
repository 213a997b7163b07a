#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/JsonFwd.h"

namespace engine {

// Hides secrets in text before it is written anywhere: every registered value (the login token,
// service keys and secrets), values that follow a secret-looking key ("token=...",
// "\"token\":\"...\"", "BaiduToken: ..."), and bearer credentials. Thread-safe.
class SecretMasker {
public:
    static constexpr std::string_view kMask = "***";

    // The process-wide masker that the debug log and the event log use.
    static SecretMasker& shared();

    void addSecret(std::string value);
    void removeSecret(const std::string& value);
    void clearSecrets();

    std::string mask(std::string_view text) const;
    // Masks every string in the tree, the whole value of a secret-looking key, the value of
    // {"key"/"name": secret-looking, "value": ...} and of ["secret-looking", value] pairs.
    Json maskJson(const Json& value) const;

    // Keys whose values are credentials: names ending in "token", "secret", "password",
    // "apikey", "api_key", "secret_key", "access_key" (any case).
    static bool isSecretKey(std::string_view key);

private:
    std::string maskRegistered(std::string_view text) const;
    static std::string maskByKey(std::string text);

    mutable std::mutex mutex_;
    std::vector<std::string> secrets_;  // longest first, so a secret inside another goes too
};

}  // namespace engine
