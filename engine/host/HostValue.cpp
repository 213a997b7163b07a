#include "engine/host/HostValue.h"

#include "engine/host/HostError.h"
#include "engine/json/Json.h"

namespace engine {

namespace {
[[noreturn]] void wrongKind(const char* wanted, const HostValue& v) {
    throw HostError(std::string("host value is ") + v.kindName() + ", not " + wanted);
}
}  // namespace

const std::string& HostValue::asString() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    wrongKind("string", *this);
}

int HostValue::asInt() const {
    if (auto* i = std::get_if<int>(&v_)) return *i;
    wrongKind("int", *this);
}

bool HostValue::asBool() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    wrongKind("bool", *this);
}

const HostObject& HostValue::asObject() const {
    if (auto* o = std::get_if<HostObject>(&v_)) return *o;
    wrongKind("object", *this);
}

const char* HostValue::kindName() const {
    switch (v_.index()) {
    case 0: return "none";
    case 1: return "string";
    case 2: return "int";
    case 3: return "bool";
    default: return "object";
    }
}

Json HostValue::toJson() const {
    if (isString()) return asString();
    if (isInt()) return asInt();
    if (isBool()) return asBool();
    // Only the id and class name are written for an object; an empty value becomes JSON null
    // below.
    if (isObject()) return Json{{"object", asObject().id}, {"class", asObject().className}};
    return nullptr;
}

}  // namespace engine
