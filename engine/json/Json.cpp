/*
 * Parses JSON with failure given as an empty optional, and reads numbers from values that hold
 * them as numbers or as text. The single-value functions convert or return nothing; the keyed ones
 * look up a member and turn a miss into the caller's fallback. jsonText() goes the other way, from
 * a value to plain text.
 */
#include "engine/json/Json.h"

#include <charconv>
#include <cmath>
#include <limits>

// Explicit instantiation emits the members of the insertion-ordered JSON type into this object
// file, including ones not called here.
template class nlohmann::basic_json<nlohmann::ordered_map>;

namespace engine {

std::optional<Json> parseJson(std::string_view text, std::string* error) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        // `error` is left untouched when parsing succeeds.
        if (error) {
            // Parse again only to learn the reason; the first pass stays exception-free.
            try {
                Json again = Json::parse(text.begin(), text.end());
                *error = "invalid JSON";
            } catch (const std::exception& e) {
                *error = e.what();
            }
        }
        return std::nullopt;
    }
    return j;
}

std::optional<double> lenientNumber(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const std::string& s = value.get_ref<const std::string&>();
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    // from_chars accepts no leading plus, so " +12.5 " becomes 12.5 only after this trimming.
    if (b < e && s[b] == '+') ++b;
    if (b == e) return std::nullopt;
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data() + b, s.data() + e, d);
    // The whole text must be consumed, so "12px" is refused. from_chars also reads "inf" and
    // "nan", which isfinite() rejects.
    if (ec != std::errc() || ptr != s.data() + e || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<long long> lenientInteger(const Json& value) {
    // Whole numbers are taken exactly; a double would lose digits of large 64-bit values.
    if (value.is_number_integer()) {
        // Unsigned values above the signed maximum would turn negative when converted.
        if (value.is_number_unsigned() && value.get<unsigned long long>() >
                                              static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return value.get<long long>();
    }
    if (value.is_string()) {
        // Plain digits are read exactly: "9007199254740993" would lose its last digit as a double.
        // Text this step refuses, such as " 7 " or "3.9", goes on to lenientNumber() and is cut
        // toward zero, giving 7 and 3.
        const std::string& s = value.get_ref<const std::string&>();
        long long n = 0;
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec == std::errc() && ptr == s.data() + s.size() && !s.empty()) return n;
    }
    auto d = lenientNumber(value);
    if (!d) return std::nullopt;
    double t = std::trunc(*d);
    // The bound is 2^63. Its negative fits a long long but 2^63 itself does not, hence < on one
    // side and >= on the other; casting a value outside the range is undefined.
    if (t < -9.2233720368547758e18 || t >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<long long>(t);
}

double lenientNumber(const Json& object, std::string_view key, double fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    // A member that is present but unusable, such as null or "abc", gives the fallback just like
    // an absent one.
    return lenientNumber(*it).value_or(fallback);
}

long long lenientInteger(const Json& object, std::string_view key, long long fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    return lenientInteger(*it).value_or(fallback);
}

// The result is not always JSON: strings lose their quotes, booleans are capitalised, and null and
// an empty string look the same.
std::string jsonText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "";
        case Json::value_t::string:
            return value.get<std::string>();
        case Json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer:
            return std::to_string(value.get<long long>());
        case Json::value_t::number_unsigned:
            return std::to_string(value.get<unsigned long long>());
        case Json::value_t::number_float: {
            char buf[64];
            // Writes the shortest text that reads back to the same double, so 2.0 becomes "2"
            // where dump() would write "2.0".
            auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value.get<double>());
            return ec == std::errc() ? std::string(buf, ptr) : value.dump();
        }
        default:
            return value.dump();
    }
}

}  // namespace engine
