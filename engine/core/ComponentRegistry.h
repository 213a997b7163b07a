#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace engine {

class Component;

// Creates components by their registered type name, as authored scenes name them.
class ComponentRegistry {
public:
    static ComponentRegistry& instance();

    template <class T>
    void add(const std::string& name) {
        addFactory(name, typeid(T), [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); });
    }
    void addFactory(const std::string& name, std::type_index type, std::function<std::shared_ptr<Component>()> f);
    std::shared_ptr<Component> create(const std::string& name) const;
    bool has(const std::string& name) const { return factories_.count(name) != 0; }
    // The registered name of a component's dynamic type ("" when unregistered).
    const std::string& nameOf(const Component& c) const;

private:
    std::map<std::string, std::function<std::shared_ptr<Component>()>> factories_;
    std::unordered_map<std::type_index, std::string> names_;
};

// "pibo::UIManager" -> "UIManager": registered names are plain class names.
inline std::string unqualified(const char* name) {
    std::string s(name);
    size_t p = s.rfind("::");
    return p == std::string::npos ? s : s.substr(p + 2);
}

#define ENGINE_CAT_(a, b) a##b
#define ENGINE_CAT(a, b) ENGINE_CAT_(a, b)
// Registers a component type under its class name; place it in the class's .cpp file.
#define ENGINE_COMPONENT(T)                                                                                       \
    namespace {                                                                                                   \
    const bool ENGINE_CAT(engine_component_registered_,                                                           \
                          __LINE__) = (::engine::ComponentRegistry::instance().add<T>(::engine::unqualified(#T)), \
                                       true);                                                                     \
    }

}  // namespace engine
