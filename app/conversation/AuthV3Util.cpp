/*
 * Adds to a request the parameters that prove it comes from the holder of the app secret.
 * addAuthParams draws a salt and the time, and calculateSign hashes them with the key, the
 * shortened question and the secret. The question is shortened by UTF-16 units, hence the
 * conversions to and from UTF-8.
 */
#include "app/conversation/AuthV3Util.h"

#include <openssl/sha.h>

#include <chrono>

#include "engine/device/Uuid.h"

namespace pibo {

namespace {

// Invalid bytes become U+FFFD one at a time, so decoding always moves on. For E4 BD A0 the lead
// byte gives 4 and the two others add six bits each, making U+4F60.
std::u16string toUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t n;
        if (c < 0x80)
            cp = c, n = 1;
        else if ((c >> 5) == 6)
            cp = c & 0x1F, n = 2;
        else if ((c >> 4) == 14)
            cp = c & 0x0F, n = 3;
        else if ((c >> 3) == 30)
            cp = c & 0x07, n = 4;
        else
            cp = 0xFFFD, n = 1;
        if (n > 1) {
            if (i + n > s.size())
                cp = 0xFFFD, n = 1;
            else
                for (size_t k = 1; k < n; ++k) {
                    unsigned char d = static_cast<unsigned char>(s[i + k]);
                    if ((d & 0xC0) != 0x80) {
                        // Consumes only the lead byte, so the byte that broke the sequence is
                        // decoded afresh.
                        cp = 0xFFFD, n = 1;
                        break;
                    }
                    cp = (cp << 6) | (d & 0x3F);
                }
        }
        i += n;
        // Code points beyond 16 bits take two units: U+1F600 becomes D83D DE00 and counts as 2 in
        // the length getInput writes.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

void putUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80)
        out.push_back(char(cp));
    else if (cp < 0x800)
        out.push_back(char(0xC0 | (cp >> 6))), out.push_back(char(0x80 | (cp & 0x3F)));
    else if (cp < 0x10000)
        out.push_back(char(0xE0 | (cp >> 12))), out.push_back(char(0x80 | ((cp >> 6) & 0x3F))),
            out.push_back(char(0x80 | (cp & 0x3F)));
    else
        out.push_back(char(0xF0 | (cp >> 18))), out.push_back(char(0x80 | ((cp >> 12) & 0x3F))),
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F))), out.push_back(char(0x80 | (cp & 0x3F)));
}

// Back to UTF-8; a surrogate half without its partner becomes U+FFFD.
std::string toUtf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t u = s[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            putUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            putUtf8(out, 0xFFFD);
        } else {
            putUtf8(out, u);
        }
    }
    return out;
}

}  // namespace

std::string AuthV3Util::getInput(const std::optional<std::string>& q) {
    if (!q) return {};
    const std::u16string u = toUtf16(*q);
    // Up to 20 units the text is signed whole. The 25 letters a to y become
    // "abcdefghij25pqrstuvwxy": ten units, the full length, ten units.
    if (u.size() <= 20) return *q;
    return toUtf8(u.substr(0, 10)) + std::to_string(u.size()) + toUtf8(u.substr(u.size() - 10));
}

std::string AuthV3Util::encrypt(const std::string& text) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // High half first, so the byte 0xAF gives "AF" and the digest 64 upper-case characters.
    for (unsigned char c : d) out.push_back(hex[c >> 4]), out.push_back(hex[c & 15]);
    return out;
}

std::string AuthV3Util::calculateSign(const std::string& appKey, const std::string& appSecret, const std::string& q,
                                      const std::string& salt, const std::string& curtime) {
    // The order of the parts is fixed, since another order gives another hash. The secret enters
    // only here and isn't sent.
    return encrypt(appKey + getInput(q) + salt + curtime + appSecret);
}

void AuthV3Util::addAuthParams(const std::string& appKey, const std::string& appSecret, Params& params) {
    // "q" must already be in the list; without it the signature covers an empty question.
    std::string q;
    for (auto& [k, v] : params)
        if (k == "q") q = v;
    const std::string salt = engine::Uuid::random();
    const std::string curtime = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    // The salt and time sent must be the ones signed. Entries are appended, so a second call on
    // the same list would duplicate them.
    params.emplace_back("appKey", appKey);
    params.emplace_back("salt", salt);
    params.emplace_back("curtime", curtime);
    params.emplace_back("signType", "v3");
    params.emplace_back("sign", calculateSign(appKey, appSecret, q, salt, curtime));
}

}  // namespace pibo
