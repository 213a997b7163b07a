/*
 * Turns JSON text into a tree with bounded nesting, and reads numbers and text out of tree values
 * leniently. `BoundedSax` stands between the library's parser and its tree builder, passing each
 * event on while it counts open levels. The integer reader first tries to keep all digits and only
 * then falls back on the floating-point reader; the overloads that take a key add the lookup and a
 * fallback to these.
 */
#include "engine/json/Json.h"

#include <charconv>
#include <cmath>
#include <limits>

template class nlohmann::basic_json<nlohmann::ordered_map>;

namespace engine {

namespace {

// The library's tree builder with a depth count: the parse stops at the first level too deep,
// and a syntax error's message is taken from the same pass.
class BoundedSax {
public:
    // With exceptions off, the builder signals an error by returning false, which stops the parse.
    explicit BoundedSax(Json& root) : dom_(root, /*allow_exceptions=*/false) {}
    std::string error;

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const std::string& s) { return dom_.number_float(v, s); }
    bool string(std::string& v) { return dom_.string(v); }
    bool binary(Json::binary_t& v) { return dom_.binary(v); }
    bool key(std::string& v) { return dom_.key(v); }
    bool start_object(size_t n) { return deeper() && dom_.start_object(n); }
    // Closing gives the level back, so depth counts nesting and not containers: [[],[]] reaches 2,
    // not 3.
    bool end_object() { return --depth_, dom_.end_object(); }
    bool start_array(size_t n) { return deeper() && dom_.start_array(n); }
    bool end_array() { return --depth_, dom_.end_array(); }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = e.what();
        return false;
    }

private:
    bool deeper() {
        // Runs before the builder sees the container, so a 65th level is never added to the tree.
        if (++depth_ <= kMaxJsonDepth) return true;
        error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    size_t depth_ = 0;
};

}  // namespace

std::optional<Json> parseJson(std::string_view text, std::string* error) {
    Json j;
    BoundedSax sax(j);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json,
                                    /*strict=*/true, /*ignore_comments=*/false);
    if (!ok || !sax.error.empty()) {
        if (error) *error = sax.error.empty() ? "invalid JSON" : sax.error;
        return std::nullopt;
    }
    return j;
}

Json parseJsonOrDiscarded(std::string_view text) {
    auto j = parseJson(text);
    return j ? std::move(*j) : Json(Json::value_t::discarded);
}

std::optional<double> lenientNumber(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const std::string& s = value.get_ref<const std::string&>();
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    // `from_chars` takes a minus sign but no plus, so the plus is skipped by hand.
    if (b < e && s[b] == '+') ++b;
    if (b == e) return std::nullopt;
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data() + b, s.data() + e, d);
    // The whole text must be used up, so "12px" gives nothing; "inf" and "nan" do parse, and the
    // finite test turns them away.
    if (ec != std::errc() || ptr != s.data() + e || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<long long> lenientInteger(const Json& value) {
    // Whole numbers are taken exactly; a double would lose digits of large 64-bit values.
    if (value.is_number_integer()) {
        // A value above the signed maximum would turn negative in the conversion, so it is
        // refused.
        if (value.is_number_unsigned() &&
            value.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return value.get<long long>();
    }
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        long long n = 0;
        // Exact path for plain digits: "9007199254740993" would come back ending in 2 by way of a
        // double. Text such as "7.9", "+7" or " 7 " is not fully read here and goes on to the
        // general reader.
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec == std::errc() && ptr == s.data() + s.size() && !s.empty()) return n;
    }
    auto d = lenientNumber(value);
    if (!d) return std::nullopt;
    double t = std::trunc(*d);
    // The bounds are -2^63 and 2^63. The lower one fits a long long; the upper one does not, and
    // casting it would be undefined, hence `>=`.
    if (t < -9.2233720368547758e18 || t >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<long long>(t);
}

double lenientNumber(const Json& object, std::string_view key, double fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    // A key that is present but holds null or unreadable text also gives the fallback.
    return lenientNumber(*it).value_or(fallback);
}

long long lenientInteger(const Json& object, std::string_view key, long long fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    return lenientInteger(*it).value_or(fallback);
}

std::string jsonText(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "";
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
    case Json::value_t::number_integer: return std::to_string(value.get<long long>());
    case Json::value_t::number_unsigned: return std::to_string(value.get<unsigned long long>());
    case Json::value_t::number_float: {
        char buf[64];
        // Writes the shortest form, so 3.0 becomes "3", where `dump` would write "3.0".
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value.get<double>());
        return ec == std::errc() ? std::string(buf, ptr) : value.dump();
    }
    default: return value.dump();
    }
}

}  // namespace engine
