/*
 * Maps "Class.method" strings to callables and runs them on a component. Handlers come in through
 * add; call takes its target from the caller, while invoke searches the loaded scenes for one, and
 * both return false when nothing ran. The same strings bind controls in JSON, where an
 * unregistered name is kept but warned about.
 */
#include "engine/core/HandlerRegistry.h"

#include <cstdlib>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"

namespace engine {

// The static is built on first use, so ENGINE_HANDLER initializers can register from different
// source files whatever order those are initialized in.
HandlerRegistry& HandlerRegistry::instance() {
    static HandlerRegistry r;
    return r;
}

void HandlerRegistry::add(const std::string& qualified, Fn fn) { handlers_[qualified] = std::move(fn); }

// Cuts at the last dot: "AIUIManager.OnWriteBtnClick" gives "AIUIManager", and a name without a
// dot gives an empty view. The result points into the argument, which must outlive it.
std::string_view HandlerRegistry::classOf(std::string_view qualified) {
    size_t dot = qualified.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : qualified.substr(0, dot);
}

bool HandlerRegistry::call(Component& target, const std::string& qualified, const std::string& arg) const {
    auto it = handlers_.find(qualified);
    // Adapted handlers static_cast the target to their class, so the names must match before the
    // call.
    if (it == handlers_.end() || target.typeName() != classOf(qualified)) return false;
    it->second(target, arg);
    return true;
}

bool HandlerRegistry::invoke(const HandlerBinding& b) const {
    auto it = handlers_.find(b.handler);
    if (it == handlers_.end()) return false;
    auto* e = Engine::currentOrNull();
    if (!e) return false;
    Component* target = e->scenes().findObjectOfTypeName(classOf(b.handler), false);
    if (!target) return false;
    it->second(*target, b.arg);
    return true;
}

namespace detail {
template <>
int handlerArg<int>(const std::string& s) {
    return std::atoi(s.c_str());
}
template <>
float handlerArg<float>(const std::string& s) {
    return std::strtof(s.c_str(), nullptr);
}
template <>
bool handlerArg<bool>(const std::string& s) {
    return s == "1" || s == "true" || s == "True" || s == "on";
}
}  // namespace detail

void FieldTraits<HandlerBinding>::read(const Json& j, HandlerBinding& v, FieldBinder& b) {
    if (j.is_string()) {
        v.handler = j.get<std::string>();
    } else if (j.is_object()) {
        v.handler = j.value("handler", std::string());
        // A non-string argument is stored as its JSON text: 3 becomes "3", which handlerArg can
        // parse back.
        if (auto a = j.find("arg"); a != j.end()) v.arg = a->is_string() ? a->get<std::string>() : a->dump();
    } else {
        b.warn("a handler binding is a name or {handler, arg}");
        return;
    }
    if (!HandlerRegistry::instance().has(v.handler)) b.warn("unknown handler " + v.handler);
}

void FieldTraits<HandlerBinding>::write(Json& j, const HandlerBinding& v, FieldBinder&) {
    if (v.arg.empty())
        j = v.handler;
    else
        j = Json{{"handler", v.handler}, {"arg", v.arg}};
}

}  // namespace engine
