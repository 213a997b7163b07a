#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "engine/json/JsonFwd.h"

namespace engine {

// An object that lives in the host (an activity, a plug-in instance), named by the host's id.
struct HostObject {
    uint64_t id = 0;
    std::string className;
    bool operator==(const HostObject& o) const { return id == o.id; }
};

// An argument or result of a host call: nothing, text, int, bool or a host object.
class HostValue {
public:
    HostValue() = default;
    HostValue(std::string s) : v_(std::move(s)) {}
    HostValue(const char* s) : v_(std::string(s ? s : "")) {}
    HostValue(int i) : v_(i) {}
    HostValue(bool b) : v_(b) {}
    HostValue(HostObject o) : v_(std::move(o)) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(v_); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isInt() const { return std::holds_alternative<int>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isObject() const { return std::holds_alternative<HostObject>(v_); }

    // Each throws HostError when the value is of another kind.
    const std::string& asString() const;
    int asInt() const;
    bool asBool() const;
    const HostObject& asObject() const;

    const char* kindName() const;
    // For logs and the event log: strings, numbers and booleans as JSON, none as null, an object
    // as {"object": id, "class": name}.
    Json toJson() const;

    bool operator==(const HostValue& o) const { return v_ == o.v_; }

private:
    std::variant<std::monostate, std::string, int, bool, HostObject> v_;
};

}  // namespace engine
