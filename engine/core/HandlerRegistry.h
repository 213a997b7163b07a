#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/FieldBinder.h"

namespace engine {

class Component;

// A control's binding to a handler, authored by name: "AIUIManager.OnWriteBtnClick" with an
// optional argument.
struct HandlerBinding {
    std::string handler;
    std::string arg;
    bool operator==(const HandlerBinding&) const = default;
};

// Handlers by qualified name ("Class.method"). The same names bind controls in authored scenes,
// route host messages to a receiver's method, and are what the player's `press` command uses.
class HandlerRegistry {
public:
    using Fn = std::function<void(Component&, const std::string& arg)>;
    static HandlerRegistry& instance();

    void add(const std::string& qualified, Fn fn);
    bool has(const std::string& qualified) const { return handlers_.count(qualified) != 0; }
    // Calls the handler on `target`, which must be of the handler's class; false if unknown.
    bool call(Component& target, const std::string& qualified, const std::string& arg) const;
    // Calls the handler on the first active component of its class in the loaded scenes.
    bool invoke(const HandlerBinding& b) const;
    static std::string_view classOf(std::string_view qualified);

private:
    std::map<std::string, Fn, std::less<>> handlers_;
};

namespace detail {
template <class T>
T handlerArg(const std::string& s);
template <>
inline std::string handlerArg<std::string>(const std::string& s) {
    return s;
}
template <>
int handlerArg<int>(const std::string& s);
template <>
float handlerArg<float>(const std::string& s);
template <>
bool handlerArg<bool>(const std::string& s);
}  // namespace detail

template <class T>
HandlerRegistry::Fn adaptHandler(void (T::*m)()) {
    return [m](Component& c, const std::string&) { (static_cast<T&>(c).*m)(); };
}
template <class T, class A>
HandlerRegistry::Fn adaptHandler(void (T::*m)(A)) {
    using Arg = std::remove_cvref_t<A>;
    return [m](Component& c, const std::string& s) { (static_cast<T&>(c).*m)(detail::handlerArg<Arg>(s)); };
}

template <>
struct FieldTraits<HandlerBinding> {
    static void read(const Json& j, HandlerBinding& v, FieldBinder& b);
    static void write(Json& j, const HandlerBinding& v, FieldBinder& b);
};

// Registers T::method as the handler "T.method"; place it in the class's .cpp file.
#define ENGINE_HANDLER(T, method)                                                           \
    namespace {                                                                             \
    const bool ENGINE_CAT(engine_handler_registered_, __LINE__) =                           \
        (::engine::HandlerRegistry::instance().add(::engine::unqualified(#T) + "." #method, \
                                                   ::engine::adaptHandler<T>(&T::method)),  \
         true);                                                                             \
    }

}  // namespace engine
