/*
 * Reads single JSON values into C++ scalars, strictly by kind unless a registered conversion
 * allows the step. Integers are first sorted by `intKind`, and each reader then takes its own
 * kind, asks `hasConversion` for a neighbouring one, or records a problem through `mismatch`. A
 * reader that returns false has left `out` as it was, so a caller's default survives.
 */
#include "engine/json/JsonMapper.h"

#include <limits>

namespace engine {

namespace {

enum class IntKind { None, Int32, Int64 };

// Sorts by size, not by how the number was stored: 2147483647 is Int32 and 2147483648 is Int64.
// Floats, even 3.0, and unsigned values above the 64-bit signed maximum are None.
IntKind intKind(const Json& j, int64_t& value) {
    if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return IntKind::None;
        value = static_cast<int64_t>(u);
    } else if (j.is_number_integer()) {
        value = j.get<int64_t>();
    } else {
        return IntKind::None;
    }
    bool fits = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    return fits ? IntKind::Int32 : IntKind::Int64;
}

const char* kindName(const Json& j) {
    int64_t v;
    switch (intKind(j, v)) {
    case IntKind::Int32: return "int";
    case IntKind::Int64: return "64-bit int";
    case IntKind::None: break;
    }
    return j.type_name();
}

}  // namespace

JsonMapper& JsonMapper::global() {
    // Built on the first call and shared by all callers, so a conversion registered here affects
    // every user of this mapper.
    static JsonMapper mapper;
    return mapper;
}

void JsonMapper::registerStandardConversions() {
    registerConversion(JsonConversion::Int64ToInt);
    registerConversion(JsonConversion::IntToInt64);
    registerConversion(JsonConversion::BoolToString);
}

void JsonMapper::mismatch(const std::string& path, const char* expected, const Json& j, JsonReadReport& r) {
    // An empty path stands for the root value, as in "value: expected int, got string".
    r.problems.push_back((path.empty() ? std::string("value") : path) + ": expected " + expected + ", got " +
                         kindName(j));
}

bool JsonMapper::readScalar(const Json& j, int& out, const std::string& path, JsonReadReport& r) const {
    int64_t v = 0;
    switch (intKind(j, v)) {
    case IntKind::Int32: out = static_cast<int>(v); return true;
    case IntKind::Int64:
        if (!hasConversion(JsonConversion::Int64ToInt)) break;
        // For example, 4294967298 (2^32 + 2) becomes 2.
        out = static_cast<int>(v);  // narrowed: the low 32 bits, as a cast does
        return true;
    case IntKind::None: break;
    }
    mismatch(path, "int", j, r);
    return false;
}

bool JsonMapper::readScalar(const Json& j, int64_t& out, const std::string& path, JsonReadReport& r) const {
    int64_t v = 0;
    switch (intKind(j, v)) {
    case IntKind::Int64: out = v; return true;
    case IntKind::Int32:
        // Small numbers need this even for a 64-bit target: without the conversion, 5 is a
        // mismatch.
        if (!hasConversion(JsonConversion::IntToInt64)) break;
        out = v;
        return true;
    case IntKind::None: break;
    }
    mismatch(path, "64-bit int", j, r);
    return false;
}

bool JsonMapper::readScalar(const Json& j, double& out, const std::string& path, JsonReadReport& r) const {
    if (!j.is_number()) {
        mismatch(path, "number", j, r);
        return false;
    }
    out = j.get<double>();
    return true;
}

bool JsonMapper::readScalar(const Json& j, float& out, const std::string& path, JsonReadReport& r) const {
    double d = 0;
    // The double reader has already recorded the problem, so it is not reported twice.
    if (!readScalar(j, d, path, r)) return false;
    out = static_cast<float>(d);
    return true;
}

bool JsonMapper::readScalar(const Json& j, bool& out, const std::string& path, JsonReadReport& r) const {
    if (!j.is_boolean()) {
        mismatch(path, "boolean", j, r);
        return false;
    }
    out = j.get<bool>();
    return true;
}

bool JsonMapper::readScalar(const Json& j, std::string& out, const std::string& path, JsonReadReport& r) const {
    if (j.is_string()) {
        out = j.get<std::string>();
        return true;
    }
    // Numbers become text without any conversion registered; booleans below need one.
    if (j.is_number()) {
        out = jsonText(j);
        return true;
    }
    if (j.is_boolean() && hasConversion(JsonConversion::BoolToString)) {
        out = j.get<bool>() ? "True" : "False";
        return true;
    }
    mismatch(path, "string", j, r);
    return false;
}

}  // namespace engine
