/*
 * Answers text-to-speech requests with MP3 data once their signature matches. registerRoutes ties
 * POST /ttsapi to tts, which runs its checks in a fixed order and replies with an errorCode object
 * at the first that fails. The expected signature is computed from the request's q, salt and
 * curtime with the configured key and secret. Text length counts in UTF-16 units, not bytes, so
 * both signInput and the length limit go through toUtf16.
 */
#include "YoudaoService.h"

#include <httplib.h>

#include "Secrets.h"

namespace pibo::server {
namespace {

// UTF-8 to UTF-16 code units; malformed bytes become U+FFFD.
std::u16string toUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 || (c >> 4) == 14 || (c >> 3) == 30) {
      len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      char32_t v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      bool good = i + len <= s.size();
      for (size_t k = 1; good && k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) good = false;
        v = (v << 6) | (cc & 0x3F);
      }
      // On failure only the lead byte is consumed and the bytes after it are looked at again: E4
      // BD 41 gives two U+FFFD and then the letter A.
      if (good && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
        cp = v;
      else
        len = 1;
    }
    i += len;
    if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
      // ten bits give D83D and lower ten DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A cut through a surrogate pair leaves a lone half, which encodes as U+FFFD.
std::string toUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

// The HTTP status stays at sendJson's default of 200, so a failure shows only in the body.
void youdaoError(httplib::Response& res, const std::string& code) { sendJson(res, Json{{"errorCode", code}}); }

}  // namespace

size_t YoudaoService::utf16Length(const std::string& utf8) { return toUtf16(utf8).size(); }

std::string YoudaoService::signInput(const std::string& q) {
  std::u16string u = toUtf16(q);
  // A short q goes back byte for byte, while a longer one is rebuilt from UTF-16. The 25 letters a
  // to y give abcdefghij25pqrstuvwxy.
  if (u.size() <= 20) return q;
  return toUtf8(u.substr(0, 10)) + std::to_string(u.size()) + toUtf8(u.substr(u.size() - 10));
}

std::string YoudaoService::sign(const std::string& appKey, const std::string& appSecret, const std::string& q,
                                const std::string& salt, const std::string& curtime) {
  return sha256HexUpper(appKey + signInput(q) + salt + curtime + appSecret);
}

void YoudaoService::registerRoutes(Router& r) {
  // The handler captures this, so the service has to outlive the router's use of it.
  r.add("/ttsapi", Router::kPost, [this](const Request& q, httplib::Response& s) { tts(q, s); });
}

void YoudaoService::tts(const Request& req, httplib::Response& res) {
  // Error codes as the service gives them: 101 missing parameter, 108 unknown appKey,
  // 202 signature check failed, 113 empty text, 103 text too long, 1001 unsupported format.
  for (const char* k : {"q", "appKey", "salt", "curtime", "signType", "sign"})
    if (!req.field(k)) return youdaoError(res, "101");
  // Past the loop all six fields are present, so they can be dereferenced without another test.
  const std::string q = *req.field("q");
  if (!constantTimeEquals(*req.field("appKey"), ctx_.creds().youdaoAppKey)) return youdaoError(res, "108");
  if (*req.field("signType") != "v3") return youdaoError(res, "202");
  std::string expected =
      sign(ctx_.creds().youdaoAppKey, ctx_.creds().youdaoAppSecret, q, *req.field("salt"), *req.field("curtime"));
  // Comes before the checks on the text, so a request with a wrong signature gets 202 even when
  // its text is empty or too long.
  if (!constantTimeEquals(*req.field("sign"), expected)) return youdaoError(res, "202");
  if (q.empty()) return youdaoError(res, "113");
  // A character outside the basic plane counts as two units, so 501 emoji of that kind make 1002
  // and are refused.
  if (utf16Length(q) > kMaxTextUnits) return youdaoError(res, "103");
  std::string format = req.fieldOr("format", "mp3");
  if (format != "mp3") return youdaoError(res, "1001");
  res.status = 200;
  res.set_content(ctx_.synth.mp3(q), "audio/mpeg");
}

}  // namespace pibo::server
