#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {

class GameObject;
class Component;

// Loads scenes by name from authored files (configDir/scenes/NAME.json), single mode: the new
// scene replaces the loaded ones, except the objects marked to survive scene changes.
class SceneManager {
public:
    explicit SceneManager(std::string configDir);
    ~SceneManager();

    const std::string& configDir() const { return configDir_; }
    Scene* activeScene() const { return active_.get(); }
    std::string activeSceneName() const;
    // The scene that holds objects surviving scene changes.
    Scene& persistentScene() { return *persistent_; }
    // Moves a top-level object into the persistent scene. An object deeper in a tree stays and
    // dies with its scene (logged once per object path).
    void dontDestroyOnLoad(GameObject* obj);

    // Loads and activates the scene: at once outside a tick, at the end of the tick inside one
    // (objects of the old scene may be running). False (and logged) if it cannot be read.
    bool loadScene(const std::string& name);
    // Loads over the next ticks; activation waits while `allowSceneActivation` is false. Loads
    // run one after another; a held-back one is abandoned when the scene active at its request is
    // left, or when the same scene is asked for again, so it never blocks the loads after it.
    std::shared_ptr<AsyncOperation> loadSceneAsync(const std::string& name);
    // An empty scene made active (for tests and programs that build objects in code).
    Scene* createScene(const std::string& name);

    // Tick phase: steps background loads.
    void advanceLoads();

    // Look-ups across loaded scenes (the active one first, then the persistent one).
    std::vector<Scene*> loadedScenes() const;
    GameObject* find(std::string_view path) const;
    GameObject* findWithTag(std::string_view tag) const;  // first active object with the tag
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    GameObject* findByName(std::string_view name, bool includeInactive = false) const;
    Component* findObjectOfTypeName(std::string_view type, bool includeInactive = false) const;
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const {
        T* found = nullptr;
        walk(
            [&](GameObject& o) {
                if (auto* t = o.template getComponent<T>()) {
                    found = t;
                    return true;
                }
                return false;
            },
            includeInactive);
        return found;
    }
    // Visits objects depth first until `fn` returns true.
    void walk(const std::function<bool(GameObject&)>& fn, bool includeInactive) const;

    // Listeners told after a scene has been made active (its objects are awake by then);
    // a listener may remove itself while it is called.
    int addActiveSceneListener(std::function<void(Scene&)> fn);
    void removeActiveSceneListener(int id);

    // Observers for the event log.
    std::function<void(const std::string& scene, const std::string& what)> onSceneEvent;

    // Set by the engine while a tick runs.
    void setTicking(bool on) { ticking_ = on; }

private:
    struct Pending;  // holds the scene's tree; defined with the loader
    bool readScene(const std::string& name, Json& out) const;
    Scene* activate(const std::string& name, const Json& data);
    void abandon(Pending& p);
    void notifyActive(Scene& scene);

    std::string configDir_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::vector<Pending> pending_;
    uint64_t activeSerial_ = 0;         // bumps with every scene made active
    std::set<std::string> keptNested_;  // paths already logged by dontDestroyOnLoad
    std::vector<std::pair<int, std::function<void(Scene&)>>> activeListeners_;
    int nextListener_ = 1;
    int notifying_ = 0;
    bool ticking_ = false;
};

}  // namespace engine
