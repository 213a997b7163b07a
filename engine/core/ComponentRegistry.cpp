/*
 * Maps registered names to factories, and dynamic types back to those names; an unknown name gives
 * null and an unknown type an empty string.
 */
#include "engine/core/ComponentRegistry.h"

#include "engine/core/Component.h"

namespace engine {

ComponentRegistry& ComponentRegistry::instance() {
    // Built on first use, so registrations made by static initializers in other source files find
    // it ready in whatever order they run.
    static ComponentRegistry r;
    return r;
}

void ComponentRegistry::addFactory(const std::string& name, std::type_index type,
                                   std::function<std::shared_ptr<Component>()> f) {
    factories_[name] = std::move(f);
    names_[type] = name;
}

std::shared_ptr<Component> ComponentRegistry::create(const std::string& name) const {
    auto it = factories_.find(name);
    if (it == factories_.end()) return nullptr;
    return it->second();
}

const std::string& ComponentRegistry::nameOf(const Component& c) const {
    static const std::string none;
    auto it = names_.find(std::type_index(typeid(c)));
    return it == names_.end() ? none : it->second;
}

}  // namespace engine
