/*
 * Turns URL-encoded text into ordered name and value pairs and looks up values in a request.
 * parseUrlEncoded splits the text before urlDecode sees either half, so an encoded '&' or '=' is
 * never taken for a separator. Field and query lookups run backwards, so the last duplicate wins;
 * header runs forwards, so there the first one wins.
 */
#include "Request.h"

#include <algorithm>
#include <cctype>

namespace pibo::server {
namespace {

bool iequals(const std::string& a, const std::string& b) {
  // The sizes must match first, since std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> Request::field(const std::string& name) const {
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    if (it->name == name) return it->value;
  for (auto it = query.rbegin(); it != query.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

std::string Request::fieldOr(const std::string& name, const std::string& fallback) const {
  auto v = field(name);
  // A field sent with an empty value counts as present, so the fallback is not used for it.
  return v ? *v : fallback;
}

const FormField* Request::part(const std::string& name) const {
  // The pointer refers into fields and is valid only until that vector changes.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

std::string Request::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

bool Request::fromLoopback() const {
  return remoteAddr == "127.0.0.1" || remoteAddr == "::1" || remoteAddr == "::ffff:127.0.0.1" ||
         remoteAddr.rfind("127.", 0) == 0;
}

std::string Request::urlDecode(const std::string& s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < s.size()) {
      // "%41" becomes 4 * 16 + 1 = 65, which is 'A'; "%4" at the end of the text lacks its second
      // digit and is copied unchanged.
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
      } else {
        out.push_back(c);
      }
    } else {
      out.push_back(c);
    }
  }
  return out;
}

NameValues Request::parseUrlEncoded(const std::string& s) {
  NameValues out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t amp = s.find('&', start);
    std::string pair = s.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    // Empty pairs are skipped: "a=1&&b" gives a with "1" and b with an empty value.
    if (!pair.empty()) {
      // Only the first '=' separates, so "k=a=b" gives k the value "a=b".
      size_t eq = pair.find('=');
      if (eq == std::string::npos)
        out.emplace_back(urlDecode(pair, true), "");
      else
        out.emplace_back(urlDecode(pair.substr(0, eq), true), urlDecode(pair.substr(eq + 1), true));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

}  // namespace pibo::server
