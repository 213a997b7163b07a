/*
 * Turns replies into JSON text, and text from requests into checked numbers. A reply object built
 * with envelope or appendMember goes through sendJson to dumpJson, where appendJson walks the
 * value and adds each part to one string. Strings take a fast path in appendString, which gives up
 * on malformed UTF-8 and leaves that string to the library's dump. The number parsers return
 * nullopt for input they refuse, and the calendar helpers share one shift to UTC+8. No function
 * keeps state between calls.
 */
#include "Wire.h"

#include <httplib.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace pibo::server {
namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Adds eight hours and reads the result as UTC, so the time zone of the host plays no part. For
// example 57600, 16:00 UTC on 1 January 1970, becomes 86400, which reads as 00:00 on 2 January.
std::tm utc8(long long unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds + 8 * 3600);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

}  // namespace

Json envelope(int code, Json data, const std::string& msg) {
  Json j = Json::object();
  j.get_ref<Json::object_t&>().reserve(3);
  appendMember(j, "code", code);
  appendMember(j, "data", std::move(data));
  appendMember(j, "msg", msg);
  return j;
}

void appendMember(Json& object, std::string key, Json value) {
  // ordered_json keeps an object as a vector of pairs, so a key added twice would stay twice and
  // be written twice. get_ref throws when the value is not an object, null included, which is why
  // envelope begins with Json::object().
  object.get_ref<Json::object_t&>().emplace_back(std::move(key), std::move(value));
}

namespace {

// The replace handler writes U+FFFD for malformed bytes where the default one would throw. An
// indent of -1 gives text without line breaks, matching what appendJson writes.
std::string libraryDump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Length of the well-formed UTF-8 sequence that starts at s[i], 0 when there is none there.
size_t utf8Length(std::string_view s, size_t i) {
  // The length test comes first, so a sequence cut off by the end of the string counts as
  // malformed and nothing past the end is read.
  auto at = [&](size_t k, unsigned char lo, unsigned char hi) {
    if (i + k >= s.size()) return false;
    auto c = static_cast<unsigned char>(s[i + k]);
    return c >= lo && c <= hi;
  };
  auto c = static_cast<unsigned char>(s[i]);
  // The range starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) return at(1, 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;  // no overlongs, no surrogates
    return at(1, lo, hi) && at(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    return at(1, lo, hi) && at(2, 0x80, 0xBF) && at(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// A quoted string escaped as the library escapes it; false (out unchanged) when the string is
// not well-formed UTF-8, whose replacement characters the library then writes.
bool appendString(std::string& out, std::string_view s) {
  // 0: copied as it is; 1: escaped; 2: the start of a multi-byte sequence, or not UTF-8.
  static constexpr auto kKind = [] {
    std::array<unsigned char, 256> kind{};
    for (size_t c = 0; c < kind.size(); ++c)
      kind[c] = static_cast<unsigned char>(c < 0x20 || c == '"' || c == '\\' ? 1 : c >= 0x80 ? 2 : 0);
    return kind;
  }();
  // Remembered so that a string found malformed halfway can be taken back, opening quote included,
  // before the library writes it whole.
  const size_t start = out.size();
  out.reserve(start + s.size() + 2);
  out += '"';
  size_t run = 0;  // first byte not yet copied
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    unsigned char kind = kKind[c];
    if (kind == 0) {
      ++i;
      continue;
    }
    if (kind == 2) {
      size_t n = utf8Length(s, i);
      if (n == 0) {
        out.resize(start);
        return false;
      }
      i += n;
      continue;
    }
    // Copies everything since the last escape in one go. For a"b this appends a, then the escaped
    // quote follows and run moves to b, which the append after the loop picks up.
    out.append(s, run, i - run);
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\f': out += "\\f"; break;
    case '\r': out += "\\r"; break;
    default: {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    }
    run = ++i;
  }
  out.append(s, run, std::string_view::npos);
  out += '"';
  return true;
}

void appendInteger(std::string& out, auto v) {
  // A 64-bit value takes at most 20 characters, sign included, so to_chars cannot run out of room
  // and its error code is not looked at.
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

// The library's compact text, written into one buffer; floats and anything unusual are left to
// the library itself.
void appendJson(std::string& out, const Json& j) {
  // Calls itself once per nesting level, so stack use grows with the depth of the value.
  switch (j.type()) {
  case Json::value_t::object: {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : j.get_ref<const Json::object_t&>()) {
      if (!first) out += ',';
      first = false;
      if (!appendString(out, key)) out += libraryDump(Json(key));
      out += ':';
      appendJson(out, value);
    }
    out += '}';
    return;
  }
  case Json::value_t::array: {
    out += '[';
    bool first = true;
    for (const auto& value : j.get_ref<const Json::array_t&>()) {
      if (!first) out += ',';
      first = false;
      appendJson(out, value);
    }
    out += ']';
    return;
  }
  case Json::value_t::string: {
    const auto& s = j.get_ref<const std::string&>();
    if (!appendString(out, s)) out += libraryDump(j);
    return;
  }
  case Json::value_t::boolean: out += j.get<bool>() ? "true" : "false"; return;
  case Json::value_t::null: out += "null"; return;
  case Json::value_t::number_integer: appendInteger(out, j.get<Json::number_integer_t>()); return;
  case Json::value_t::number_unsigned: appendInteger(out, j.get<Json::number_unsigned_t>()); return;
  default: out += libraryDump(j); return;
  }
}

}  // namespace

std::string dumpJson(const Json& j) {
  // Every reply passes here; the library's own dump spends most of its time on each byte of text.
  std::string out;
  out.reserve(256);
  appendJson(out, j);
  return out;
}

void sendJson(httplib::Response& res, const Json& j, int status) {
  res.status = status;
  // What set_content does, without copying the text once more.
  res.body = dumpJson(j);
  // Headers are a multimap and set_header only adds, so without this an earlier Content-Type would
  // be sent next to the new one.
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", "application/json; charset=utf-8");
}

void sendText(httplib::Response& res, const std::string& text, const std::string& type, int status) {
  res.status = status;
  res.set_content(text, type);
}

std::optional<long long> parseInt(const std::string& s) {
  std::string t = trim(s);
  // 19 characters are enough for the largest long long. The limit counts the sign too, so the
  // smallest one, 20 characters long, is refused.
  if (t.empty() || t.size() > 19) return std::nullopt;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  // strtoll would stop quietly at the first other character and turn 12a into 12, so the digits
  // are checked beforehand.
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return std::nullopt;
  errno = 0;
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  // 19 digits can still be too many: 9999999999999999999 passes the length test and ends here.
  if (errno == ERANGE) return std::nullopt;
  return v;
}

std::optional<double> parseNumber(const std::string& s) {
  std::string t = trim(s);
  if (t.empty() || t.size() > 64) return std::nullopt;
  // Only plain decimal notation: digits, one point, a sign, an exponent.
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  // The character filter lets through text such as 1-2, of which strtod reads only the 1, so the
  // end pointer must reach the end of the string. 1e999 fails on ERANGE.
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string formatNumber(double v) {
  // Rounding noise within 1e-9 counts as whole, so 4.9999999999 gives 5. The bound of 9e15 keeps
  // llround well inside the range of long long.
  if (std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 9e15)
    return std::to_string(static_cast<long long>(std::llround(v)));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  // Zeros go first, back to the point at most, and then a bare point: 73.200000 becomes 73.2, and
  // 2.000000 becomes 2.
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

Json numberJson(double v) {
  if (std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 9e15) return static_cast<long long>(std::llround(v));
  return std::round(v * 1e6) / 1e6;
}

std::string dayKeyUtc8(long long unixSeconds) {
  std::tm tm = utc8(unixSeconds);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

int hhmmUtc8(long long unixSeconds) {
  std::tm tm = utc8(unixSeconds);
  // Hours times 100 plus minutes: 08:05 gives 805. Values order like clock times, but their
  // difference is not a span in minutes, as 900 - 859 is 41.
  return tm.tm_hour * 100 + tm.tm_min;
}

int weekdayUtc8(long long unixSeconds) { return utc8(unixSeconds).tm_wday; }

bool jsonDepthExceeds(const std::string& text, size_t limit) {
  size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string::npos || (text[i] != '{' && text[i] != '[')) return false;
  size_t depth = 0;
  bool inString = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // Skips the character after a backslash, so an escaped quote does not end the string and
      // expose its brackets to the count.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      // Depth equal to the limit still passes: with a limit of 2, the third open bracket makes 3
      // and ends the scan.
      if (++depth > limit) return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace pibo::server
