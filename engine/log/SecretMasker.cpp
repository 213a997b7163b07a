/*
 * Replaces secrets with kMask, first by searching for registered values and then by recognising
 * values that follow a telling key or "Bearer ". JSON is rebuilt node by node: each string goes
 * through the same text masking unless its key, or the name beside it, already hides it whole.
 * Only the registered list is shared state, guarded by the mutex; the recognition by key keeps
 * none.
 */
#include "engine/log/SecretMasker.h"

#include <algorithm>
#include <cctype>

#include "engine/json/Json.h"

namespace engine {

namespace {

// A hyphen is no key character, so "X-Auth-Token" is scanned as three words, of which "Token" is
// the one that matches.
bool isKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Changes bytes one for one, so a position found in the lowered copy is valid in the original;
// maskByKey() relies on that.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Characters that end a bare (unquoted) value.
bool endsBareValue(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '&' || c == ',' || c == ';' || c == '"' || c == '\'' ||
           c == ')' || c == ']' || c == '}' || c == '<' || c == '>';
}

// Finds the value after position `i` (just past a key): "=v", ":v", ": \"v\"", "\":\"v\"".
// Returns [begin, end) of the value or begin == end when there is none.
std::pair<size_t, size_t> valueAfterKey(const std::string& s, size_t i, char openQuote) {
    size_t n = s.size();
    if (i < n && s[i] == '=') {
        // In "token=abc&x=1" this yields "abc" and leaves the rest from '&' on.
        size_t b = i + 1, e = b;
        while (e < n && !endsBareValue(s[e])) ++e;
        return {b, e};
    }
    // The key's closing quote, also escaped (JSON text inside a JSON string).
    if (openQuote && i < n && s[i] == openQuote)
        ++i;
    else if (openQuote && i + 1 < n && s[i] == '\\' && s[i + 1] == openQuote)
        i += 2;
    while (i < n && s[i] == ' ') ++i;
    if (i >= n || s[i] != ':') return {0, 0};
    ++i;
    while (i < n && s[i] == ' ') ++i;
    if (i + 1 < n && s[i] == '\\' && s[i + 1] == '"') {
        size_t b = i + 2;
        // The value runs to the next escaped quote, or to the end of the text when it was cut off
        // before one.
        size_t e = s.find("\\\"", b);
        return {b, e == std::string::npos ? n : e};
    }
    if (i < n && (s[i] == '"' || s[i] == '\'')) {
        char q = s[i];
        // A backslash skips the character after it, so an escaped quote does not end the value.
        // Without a closing quote the rest of the text counts as the value.
        size_t b = i + 1, e = b;
        while (e < n && s[e] != q) e += (s[e] == '\\' && e + 1 < n) ? 2 : 1;
        return {b, std::min(e, n)};
    }
    size_t b = i, e = b;
    while (e < n && !endsBareValue(s[e])) ++e;
    std::string_view v(s.data() + b, e - b);
    // A literal after "token:" is no credential ("token: null").
    if (v == "null" || v == "true" || v == "false") return {0, 0};
    return {b, e};
}

}  // namespace

SecretMasker& SecretMasker::shared() {
    static SecretMasker masker;
    return masker;
}

void SecretMasker::addSecret(std::string value) {
    // An empty secret would match at every position, and the loop in maskRegistered() would never
    // end.
    if (value.empty()) return;
    std::lock_guard lock(mutex_);
    if (std::find(secrets_.begin(), secrets_.end(), value) != secrets_.end()) return;
    secrets_.push_back(std::move(value));
    // With "abc" and "abcdef" registered, replacing the shorter first would turn "abcdef" into
    // "***def".
    std::stable_sort(secrets_.begin(), secrets_.end(), [](auto& a, auto& b) { return a.size() > b.size(); });
}

void SecretMasker::removeSecret(const std::string& value) {
    std::lock_guard lock(mutex_);
    secrets_.erase(std::remove(secrets_.begin(), secrets_.end(), value), secrets_.end());
}

void SecretMasker::clearSecrets() {
    std::lock_guard lock(mutex_);
    secrets_.clear();
}

bool SecretMasker::isSecretKey(std::string_view key) {
    std::string k = lower(key);
    // Only the end of the name counts: "BaiduToken" matches, "tokens" does not.
    for (std::string_view suffix : {"token", "secret", "password", "apikey", "api_key", "secret_key", "access_key"})
        if (k.size() >= suffix.size() && k.compare(k.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
    return false;
}

std::string SecretMasker::maskRegistered(std::string_view text) const {
    std::string out(text);
    std::lock_guard lock(mutex_);
    for (auto& secret : secrets_) {
        size_t pos = 0;
        while ((pos = out.find(secret, pos)) != std::string::npos) {
            out.replace(pos, secret.size(), kMask);
            // The search resumes behind the mask, so a secret that occurs in the mask itself, such
            // as "*", is not found again in its own replacement.
            pos += kMask.size();
        }
    }
    return out;
}

// The bearer pass must come first. "token: Bearer abc" becomes "token: Bearer ***" and then
// "token: *** ***"; the other way round, the key pass would replace the word "Bearer" and leave
// "abc" unrecognised.
std::string SecretMasker::maskByKey(std::string s) {
    // Bearer credentials: "Bearer <value>".
    for (size_t pos = 0; (pos = lower(s).find("bearer ", pos)) != std::string::npos;) {
        // "bearer " has 7 characters, so `b` is where the credential starts.
        size_t b = pos + 7, e = b;
        while (e < s.size() && !endsBareValue(s[e])) ++e;
        if (e > b) s.replace(b, e - b, kMask);
        pos = b + (e > b ? kMask.size() : 0);
    }
    size_t i = 0;
    while (i < s.size()) {
        if (!isKeyChar(s[i])) {
            ++i;
            continue;
        }
        size_t b = i;
        while (i < s.size() && isKeyChar(s[i])) ++i;
        // `i` already stands behind the word, so both this and the later `continue` move the scan
        // forward.
        if (!isSecretKey(std::string_view(s).substr(b, i - b))) continue;
        // A quote just before the key means that its closing quote has to be stepped over before
        // the colon.
        char openQuote = (b > 0 && (s[b - 1] == '"' || s[b - 1] == '\'')) ? s[b - 1] : 0;
        auto [vb, ve] = valueAfterKey(s, i, openQuote);
        if (ve <= vb) continue;
        if (std::string_view(s).substr(vb, ve - vb) != kMask) s.replace(vb, ve - vb, kMask);
        // The mask now stands at `vb` whether or not it was just put there; scanning goes on
        // behind it.
        i = vb + kMask.size();
    }
    return s;
}

// Registered values go first because they may contain spaces: with "ab cd" registered, the key
// pass would turn "token=ab cd" into "token=*** cd", which no longer matches.
std::string SecretMasker::mask(std::string_view text) const { return maskByKey(maskRegistered(text)); }

Json SecretMasker::maskJson(const Json& value) const {
    if (value.is_string()) return mask(std::string_view(value.get_ref<const std::string&>()));
    if (value.is_object()) {
        // {"key": "token", "value": ...} (a setting, a form field) names a secret for its value.
        bool namedSecret = false;
        // Found before the members are copied, since "value" may come ahead of or behind the name.
        for (const char* nameKey : {"key", "name"}) {
            auto n = value.find(nameKey);
            if (n != value.end() && n->is_string() && isSecretKey(n->get_ref<const std::string&>())) namedSecret = true;
        }
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            const Json& v = it.value();
            bool secretKey = isSecretKey(it.key()) || (namedSecret && it.key() == "value");
            // Non-empty strings and numbers are replaced whole. Null, booleans and empty strings
            // stay visible, and objects and arrays are walked with their own keys.
            bool hide = secretKey && (v.is_string() ? !v.get_ref<const std::string&>().empty() : v.is_number());
            out[it.key()] = hide ? Json(std::string(kMask)) : maskJson(v);
        }
        return out;
    }
    if (value.is_array()) {
        // A [name, value] pair whose name is a secret key (a form field) hides its value.
        if (value.size() == 2 && value[0].is_string() && value[1].is_string() &&
            isSecretKey(value[0].get_ref<const std::string&>()) && !value[1].get_ref<const std::string&>().empty())
            return Json::array({value[0], std::string(kMask)});
        Json out = Json::array();
        for (auto& v : value) out.push_back(maskJson(v));
        return out;
    }
    return value;
}

}  // namespace engine
