#pragma once
// Wire-format helpers: the reply envelope, JSON text, and strict number parsing of form values.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace httplib {
struct Response;
}

namespace pibo::server {

using Json = nlohmann::ordered_json;

// {"code": code, "data": data, "msg": msg} in that order.
Json envelope(int code, Json data, const std::string& msg);

// Adds key to a JSON object without looking for it first: only for a key it does not have yet.
void appendMember(Json& object, std::string key, Json value);

// JSON text; invalid UTF-8 from a request is replaced, never thrown on.
std::string dumpJson(const Json& j);

void sendJson(httplib::Response& res, const Json& j, int status = 200);
void sendText(httplib::Response& res, const std::string& text, const std::string& type, int status = 200);

// Deepest nesting of arrays and objects that a request may carry.
constexpr size_t kMaxJsonDepth = 64;
// True when text that starts like JSON ('{' or '[' after blanks) nests arrays and objects deeper
// than limit. A scan without recursion and without parsing; strings are skipped.
bool jsonDepthExceeds(const std::string& text, size_t limit);

// Whole-string integer / finite decimal; surrounding blanks allowed, nothing else.
std::optional<long long> parseInt(const std::string& s);
std::optional<double> parseNumber(const std::string& s);

// Plain decimal text: 100 -> "100", 73.2 -> "73.2", at most six decimals.
std::string formatNumber(double v);

// A JSON number of a value that may be whole: 5 stays an integer, 2.5 a float.
Json numberJson(double v);

// Calendar day "yyyymmdd" and minutes of day of a Unix time in UTC+8.
std::string dayKeyUtc8(long long unixSeconds);
int hhmmUtc8(long long unixSeconds);
int weekdayUtc8(long long unixSeconds);  // 0 = Sunday

}  // namespace pibo::server
