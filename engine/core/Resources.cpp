/*
 * Loads prefab templates from JSON files on first use, keeps them parsed in a cache, and builds
 * objects from them through SceneLoader. A Prefab value can point to a live object or name a
 * resource, and the field traits convert between that and its JSON form.
 */
#include "engine/core/Resources.h"
#include "engine/log/Log.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"

namespace engine {

Resources::Resources(std::string configDir) : configDir_(std::move(configDir)) {}
Resources::~Resources() = default;

namespace {
// Resource names are authored, but keep them inside the resources folder all the same.
bool validResourceName(const std::string& n) {
    // Any ".." is refused, even inside a name such as "a..b".
    if (n.empty() || n.front() == '/' || n.find("..") != std::string::npos) return false;
    return n.find('\\') == std::string::npos;
}
}  // namespace

const Json* Resources::loadPrefab(const std::string& name) {
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second.get();
    if (!validResourceName(name)) return nullptr;
    auto j = std::make_unique<Json>();
    std::string err;
    if (!SceneLoader::readFile(configDir_ + "/resources/" + name + ".json", *j, err)) {
        Log::error("resource ", name, ": ", err);
        // The null entry remembers the failure, so a missing or invalid file is read and logged
        // once; later calls return null from the cache.
        cache_[name] = nullptr;
        return nullptr;
    }
    // The map owns the Json through a unique_ptr, so this pointer stays valid as other entries are
    // added.
    auto* p = j.get();
    cache_[name] = std::move(j);
    return p;
}

std::shared_ptr<GameObject> Resources::instantiate(const std::string& name, GameObject* parent) {
    const Json* tmpl = loadPrefab(name);
    if (!tmpl) return nullptr;
    Scene* scene = parent ? nullptr : Engine::current().scenes().activeScene();
    return SceneLoader::instantiate(*tmpl, parent, scene, "resource " + name);
}

std::shared_ptr<GameObject> instantiate(const Prefab& p, GameObject* parent) {
    // A live object wins over the resource name, which serves as the fallback once the object is
    // destroyed or gone.
    if (auto o = p.object.lock(); o && !o->isDestroyed()) return instantiate(*o, parent);
    if (!p.resource.empty()) return Engine::current().resources().instantiate(p.resource, parent);
    return nullptr;
}

void FieldTraits<Prefab>::read(const Json& j, Prefab& v, FieldBinder& b) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        // "prefab:Prefabs/ToastGO" gives the resource "Prefabs/ToastGO".
        if (s.rfind("prefab:", 0) == 0) {
            v.resource = s.substr(7);
            return;
        }
    }
    b.readRef(j, [&v](GameObject* o) { v.object = o ? o->weak() : std::weak_ptr<GameObject>(); });
}

void FieldTraits<Prefab>::write(Json& j, const Prefab& v, FieldBinder& b) {
    if (!v.resource.empty()) {
        j = "prefab:" + v.resource;
        return;
    }
    auto o = v.object.lock();
    b.writeRef(j, o.get());
}

}  // namespace engine
