#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/json/Json.h"

namespace engine {

namespace {
// A background load moves this far per tick before it holds at 0.9.
constexpr float kLoadStep = 0.3f;
constexpr float kHoldAt = 0.9f;

// The name becomes part of a file path. Without slashes or dots it cannot lead out of the scenes
// folder.
bool validSceneName(const std::string& n) {
    if (n.empty()) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}
}  // namespace

// A queued load. The file is read and parsed at the time of the request, so later ticks only
// advance the progress and activate.
struct SceneManager::Pending {
    std::shared_ptr<AsyncOperation> op;
    Json data;
    bool immediate = false;
    uint64_t requestedIn = 0;  // serial of the scene active at the request (0: none)
};

SceneManager::SceneManager(std::string configDir)
    : configDir_(std::move(configDir)), persistent_(std::make_unique<Scene>("DontDestroyOnLoad")) {}

// The active scene goes first, while the persistent objects still exist.
SceneManager::~SceneManager() {
    if (active_) active_->unloadAll();
    persistent_->unloadAll();
}

std::string SceneManager::activeSceneName() const { return active_ ? active_->name() : std::string(); }

void SceneManager::dontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    if (obj->parent()) {
        // Keeping a part of a tree would drag its whole top-level object along.
        if (std::string path = obj->path(); keptNested_.insert(path).second)
            Log::log("DontDestroyOnLoad applies to top-level objects only: ", path, " stays in its scene");
        return;
    }
    Scene* s = obj->scene();
    if (s == persistent_.get() || !s) return;
    // The returned pointer keeps the object alive while it belongs to neither scene.
    auto keep = s->removeRoot(obj);
    if (keep) persistent_->addRoot(keep);
}

bool SceneManager::readScene(const std::string& name, Json& out) const {
    if (!validSceneName(name)) {
        Log::error("invalid scene name: ", name);
        return false;
    }
    std::string err;
    if (!SceneLoader::readFile(configDir_ + "/scenes/" + name + ".json", out, err)) {
        Log::error("scene ", name, ": ", err);
        return false;
    }
    return true;
}

// Replaces the active scene with an empty one. Listeners are notified, but unlike activate it
// raises no onSceneEvent.
Scene* SceneManager::createScene(const std::string& name) {
    if (active_) active_->unloadAll();
    active_ = std::make_unique<Scene>(name);
    ++activeSerial_;
    notifyActive(*active_);
    return active_.get();
}

// Unloads the old scene, builds the new one from `data` and announces it. A missing "objects"
// array gives an empty scene.
Scene* SceneManager::activate(const std::string& name, const Json& data) {
    if (active_) {
        // Copied because the event is raised after the scene that owns the name is gone.
        std::string old = active_->name();
        active_->unloadAll();
        active_.reset();
        if (onSceneEvent) onSceneEvent(old, "unloaded");
    }
    active_ = std::make_unique<Scene>(name);
    // The serial identifies this activation, not the name, so reloading the same scene also counts
    // as leaving it.
    ++activeSerial_;
    BuildContext ctx;
    ctx.source = "scene " + name;
    std::vector<std::shared_ptr<GameObject>> roots;
    if (auto objs = data.find("objects"); objs != data.end() && objs->is_array())
        for (auto& node : *objs) {
            roots.push_back(SceneLoader::build(node, ctx));
            ctx.roots.push_back(roots.back().get());
        }
    // Runs once all the trees exist and before any enters the scene, so references between roots
    // are bound by the time the objects become active.
    ctx.resolve();
    Scene* scene = active_.get();
    for (auto& r : roots) scene->addRoot(r);
    if (onSceneEvent) onSceneEvent(name, "activated");
    notifyActive(*scene);
    // A listener may have switched scenes again. `scene` would then point to a destroyed object,
    // so the caller gets null.
    return active_ && active_.get() == scene ? scene : nullptr;
}

int SceneManager::addActiveSceneListener(std::function<void(Scene&)> fn) {
    int id = nextListener_++;
    activeListeners_.emplace_back(id, std::move(fn));
    return id;
}

void SceneManager::removeActiveSceneListener(int id) {
    // Emptied, not erased, because notifyActive may be walking the list by index. It drops the
    // empty entries later.
    for (auto& [i, fn] : activeListeners_)
        if (i == id) fn = nullptr;
}

void SceneManager::notifyActive(Scene& scene) {
    const size_t n = activeListeners_.size();  // listeners added while they run hear the next one
    ++notifying_;
    for (size_t i = 0; i < n && i < activeListeners_.size(); ++i) {
        auto fn = activeListeners_[i].second;  // a copy: the listener may remove itself
        // If a listener switches scenes, the nested call announces the new one, and the rest of
        // this pass is skipped.
        if (fn && active_.get() == &scene) fn(scene);
    }
    // Only the outermost pass erases, as an outer loop still relies on its indexes.
    if (--notifying_ == 0) std::erase_if(activeListeners_, [](auto& l) { return !l.second; });
}

bool SceneManager::loadScene(const std::string& name) {
    Json data;
    if (!readScene(name, data)) return false;
    if (onSceneEvent) onSceneEvent(name, "loaded");
    // Switching now would destroy objects in the middle of their tick, so activation waits for
    // advanceLoads. True then means the load is queued, not that the scene is active.
    if (ticking_) {
        Pending p;
        p.op = std::make_shared<AsyncOperation>(name);
        p.data = std::move(data);
        p.immediate = true;
        pending_.push_back(std::move(p));
        return true;
    }
    activate(name, data);
    return true;
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>(name);
    Pending p;
    p.op = op;
    p.requestedIn = active_ ? activeSerial_ : 0;
    if (!readScene(name, p.data)) {
        // A failed read returns an operation that is already done and never enters the queue.
        op->failed_ = true;
        op->done_ = true;
        return op;
    }
    // The newer request for a scene replaces an older one that is held back.
    for (size_t i = 0; i < pending_.size();) {
        // If "Menu" is queued with activation disallowed and is requested again, the first request
        // is abandoned. Immediate loads and those allowed to activate stay.
        Pending& old = pending_[i];
        if (!old.immediate && old.op->sceneName() == name && !old.op->allowSceneActivation) {
            abandon(old);
            pending_.erase(pending_.begin() + long(i));
        } else {
            ++i;
        }
    }
    pending_.push_back(std::move(p));
    return op;
}

// Marks the operation done as well, so that code waiting on it can stop. The caller removes the
// entry from the queue.
void SceneManager::abandon(Pending& p) {
    Log::log("scene load abandoned: ", p.op->sceneName());
    p.op->abandoned_ = true;
    p.op->done_ = true;
    if (onSceneEvent) onSceneEvent(p.op->sceneName(), "abandoned");
}

// Runs all immediate loads first, then gives at most one background load a single step.
void SceneManager::advanceLoads() {
    // Loads asked for during the tick replace the scene now, in order.
    for (size_t i = 0; i < pending_.size();) {
        if (!pending_[i].immediate) {
            ++i;
            continue;
        }
        // Taken out of the queue before activate, which can run code that queues more loads and so
        // moves the vector's elements. The index stays, since the next entry has slid into its
        // place.
        Pending p = std::move(pending_[i]);
        pending_.erase(pending_.begin() + long(i));
        activate(p.op->sceneName(), p.data);
        p.op->progress_ = 1.0f;
        p.op->done_ = true;
    }
    // Background loads run one after another, as a single loading thread would. One held back
    // for a scene that has been left would wait for ever: it goes.
    while (!pending_.empty()) {
        Pending& front = pending_.front();
        const bool held = front.op->progress_ >= kHoldAt && !front.op->allowSceneActivation;
        // Stops at the first load that can still proceed. A zero requestedIn means no scene was
        // active at the request, so there is none to have left.
        if (!held || front.requestedIn == 0 || front.requestedIn == activeSerial_) break;
        abandon(front);
        pending_.erase(pending_.begin());
    }
    if (pending_.empty()) return;
    Pending& p = pending_.front();
    auto& op = *p.op;
    if (op.progress_ < kHoldAt) {
        // From 0 the steps give 0.3, 0.6 and 0.9, so activation comes on the fourth call at the
        // earliest.
        op.progress_ = std::min(kHoldAt, op.progress_ + kLoadStep);
        if (op.progress_ >= kHoldAt && onSceneEvent) onSceneEvent(op.sceneName(), "loaded");
        return;
    }
    // A held load stays at the front, and those behind it wait too.
    if (!op.allowSceneActivation) return;
    Pending done = std::move(p);
    pending_.erase(pending_.begin());
    activate(done.op->sceneName(), done.data);
    // Set after activation, so whoever sees the operation done finds the switch already carried
    // out.
    done.op->progress_ = 1.0f;
    done.op->done_ = true;
}

std::vector<Scene*> SceneManager::loadedScenes() const {
    std::vector<Scene*> v;
    if (active_) v.push_back(active_.get());
    v.push_back(persistent_.get());
    return v;
}

GameObject* SceneManager::find(std::string_view path) const {
    for (auto* s : loadedScenes())
        if (auto* o = s->find(path)) return o;
    return nullptr;
}

// Visits depth first, each parent before its children, until `fn` returns true, which ends the
// whole walk.
void SceneManager::walk(const std::function<bool(GameObject&)>& fn, bool includeInactive) const {
    std::function<bool(GameObject&)> visit = [&](GameObject& o) {
        // Skipping an object also skips everything below it; false lets the walk go on with its
        // siblings.
        if (o.isDestroyed() || (!includeInactive && !o.activeInHierarchy())) return false;
        if (fn(o)) return true;
        // A copy, so `fn` may add or remove children during the walk.
        auto kids = o.children();
        for (auto& k : kids)
            if (visit(*k)) return true;
        return false;
    };
    for (auto* s : loadedScenes()) {
        auto roots = s->roots();
        for (auto& r : roots)
            if (visit(*r)) return;
    }
}

GameObject* SceneManager::findWithTag(std::string_view tag) const {
    GameObject* found = nullptr;
    walk(
        [&](GameObject& o) {
            if (o.tag() == tag) {
                found = &o;
                return true;
            }
            return false;
        },
        false);
    return found;
}

std::vector<GameObject*> SceneManager::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> v;
    walk(
        [&](GameObject& o) {
            if (o.tag() == tag) v.push_back(&o);
            return false;
        },
        false);
    return v;
}

GameObject* SceneManager::findByName(std::string_view name, bool includeInactive) const {
    GameObject* found = nullptr;
    walk(
        [&](GameObject& o) {
            if (o.name() == name) {
                found = &o;
                return true;
            }
            return false;
        },
        includeInactive);
    return found;
}

Component* SceneManager::findObjectOfTypeName(std::string_view type, bool includeInactive) const {
    Component* found = nullptr;
    walk(
        [&](GameObject& o) {
            if (auto* c = o.getComponentByTypeName(type)) {
                found = c;
                return true;
            }
            return false;
        },
        includeInactive);
    return found;
}

}  // namespace engine
