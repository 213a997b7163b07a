#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/json/Json.h"

namespace engine {

// Conversions between a JSON value and a field of another kind, off until registered.
// A JSON integer counts as "int" when it fits in 32 bits and as "64-bit" otherwise.
enum class JsonConversion : unsigned {
    Int64ToInt = 1,    // a 64-bit JSON integer into an int field, narrowed
    IntToInt64 = 2,    // a 32-bit JSON integer into a 64-bit field, widened
    BoolToString = 4,  // a JSON boolean into a string field, as "True" / "False"
};

// What went wrong while a record was read: every field that could not be read keeps its value
// and is named here with the reason.
struct JsonReadReport {
    bool parsed = true;
    std::vector<std::string> problems;
    bool ok() const { return parsed && problems.empty(); }
};

// Maps JSON onto typed records and back. A record lists its fields once:
//
//     struct Attr {
//         std::string hp; int level = 0;
//         template <class V> void fields(V& v) { v("hp", hp); v("level", level); }
//     };
//
// Field types: int, int64_t, double, float, bool, std::string, Json, std::optional<T>,
// std::vector<T> and records. Missing keys and nulls leave a field as it is; a value of the wrong
// kind does too and is reported. Nothing here throws.
class JsonMapper {
public:
    // The process-wide mapper that the app registers its conversions on.
    static JsonMapper& global();

    void registerConversion(JsonConversion c) { enabled_ |= static_cast<unsigned>(c); }
    void registerStandardConversions();
    bool hasConversion(JsonConversion c) const { return enabled_ & static_cast<unsigned>(c); }
    void clearConversions() { enabled_ = 0; }

    template <class T>
    JsonReadReport read(const Json& json, T& out) const {
        JsonReadReport report;
        readValue(json, out, "", report);
        return report;
    }
    template <class T>
    JsonReadReport read(std::string_view text, T& out) const {
        std::string error;
        auto json = parseJson(text, &error);
        if (!json) {
            JsonReadReport report;
            report.parsed = false;
            report.problems.push_back("not JSON: " + error);
            return report;
        }
        return read(*json, out);
    }
    // Text given as a string or literal is parsed, not taken as a JSON string value.
    template <class T>
    JsonReadReport read(const char* text, T& out) const {
        return read(std::string_view(text), out);
    }
    template <class T>
    JsonReadReport read(const std::string& text, T& out) const {
        return read(std::string_view(text), out);
    }

    // Writes a record (or any field type) as JSON, keys in declaration order; an empty optional
    // is null.
    template <class T>
    static Json write(const T& value);

    // Scalar readers; true when `out` was set.
    bool readScalar(const Json& j, int& out, const std::string& path, JsonReadReport& r) const;
    bool readScalar(const Json& j, int64_t& out, const std::string& path, JsonReadReport& r) const;
    bool readScalar(const Json& j, double& out, const std::string& path, JsonReadReport& r) const;
    bool readScalar(const Json& j, float& out, const std::string& path, JsonReadReport& r) const;
    bool readScalar(const Json& j, bool& out, const std::string& path, JsonReadReport& r) const;
    bool readScalar(const Json& j, std::string& out, const std::string& path, JsonReadReport& r) const;

private:
    template <class T>
    void readValue(const Json& j, T& out, const std::string& path, JsonReadReport& r) const;

    template <class T>
    struct Reader;
    struct Writer;

    static void mismatch(const std::string& path, const char* expected, const Json& j, JsonReadReport& r);

    std::atomic<unsigned> enabled_{0};
};

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

struct FieldProbe {
    template <class F>
    void operator()(const char*, F&) {}
};
template <class T>
concept JsonRecord = requires(T& t, FieldProbe& p) {
    t.fields(p);
};
}  // namespace detail

template <class T>
struct JsonMapper::Reader {
    const JsonMapper& mapper;
    const Json& object;
    const std::string& path;
    JsonReadReport& report;
    template <class F>
    void operator()(const char* key, F& field) {
        auto it = object.find(key);
        if (it == object.end()) return;
        mapper.readValue(*it, field, path.empty() ? std::string(key) : path + "." + key, report);
    }
};

struct JsonMapper::Writer {
    Json& object;
    template <class F>
    void operator()(const char* key, F& field) {
        object[key] = JsonMapper::write(static_cast<const F&>(field));
    }
};

template <class T>
void JsonMapper::readValue(const Json& j, T& out, const std::string& path, JsonReadReport& r) const {
    if constexpr (std::is_same_v<T, Json>) {
        out = j;
    } else if constexpr (detail::IsOptional<T>::value) {
        if (j.is_null()) {
            out.reset();
            return;
        }
        typename T::value_type v{};
        if (out) v = *out;
        size_t before = r.problems.size();
        readValue(j, v, path, r);
        if (r.problems.size() == before) out = std::move(v);
    } else if (j.is_null()) {
        return;
    } else if constexpr (detail::IsVector<T>::value) {
        if (!j.is_array()) return mismatch(path, "array", j, r);
        T items(j.size());
        for (size_t i = 0; i < j.size(); ++i) readValue(j[i], items[i], path + "[" + std::to_string(i) + "]", r);
        out = std::move(items);
    } else if constexpr (detail::JsonRecord<T>) {
        if (!j.is_object()) return mismatch(path, "object", j, r);
        Reader<T> reader{*this, j, path, r};
        out.fields(reader);
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) == 8 &&
                         !std::is_same_v<T, int64_t>) {
        int64_t v = 0;
        if (readScalar(j, v, path, r)) out = static_cast<T>(v);
    } else {
        static_assert(std::is_same_v<T, int> || std::is_same_v<T, int64_t> || std::is_same_v<T, double> ||
                          std::is_same_v<T, float> || std::is_same_v<T, bool> || std::is_same_v<T, std::string>,
                      "unsupported field type");
        readScalar(j, out, path, r);
    }
}

template <class T>
Json JsonMapper::write(const T& value) {
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (detail::IsOptional<T>::value) {
        return value ? write(*value) : Json(nullptr);
    } else if constexpr (detail::IsVector<T>::value) {
        Json a = Json::array();
        for (auto& e : value) a.push_back(write(e));
        return a;
    } else if constexpr (detail::JsonRecord<T>) {
        Json o = Json::object();
        Writer w{o};
        // fields() lists members as references; writing only reads through them.
        const_cast<T&>(value).fields(w);
        return o;
    } else {
        return Json(value);
    }
}

}  // namespace engine
