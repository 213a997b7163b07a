#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/core/FieldBinder.h"

namespace engine {

class GameObject;

// Built-in resources by name ("Prefabs/ToastGO"), read from configDir/resources/NAME.json.
class Resources {
public:
    explicit Resources(std::string configDir);
    ~Resources();
    // The authored tree of a prefab, or null when there is none under that name.
    const Json* loadPrefab(const std::string& name);
    // Instantiates a prefab under `parent` (null: root of the active scene).
    std::shared_ptr<GameObject> instantiate(const std::string& name, GameObject* parent);

private:
    std::string configDir_;
    std::map<std::string, std::unique_ptr<Json>> cache_;
};

// A template to instantiate: an object of the scene, or a prefab resource ("prefab:Prefabs/X").
struct Prefab {
    std::weak_ptr<GameObject> object;
    std::string resource;
    bool empty() const { return object.expired() && resource.empty(); }
};
std::shared_ptr<GameObject> instantiate(const Prefab& p, GameObject* parent);

template <>
struct FieldTraits<Prefab> {
    static void read(const Json& j, Prefab& v, FieldBinder& b);
    static void write(Json& j, const Prefab& v, FieldBinder& b);
};

}  // namespace engine
