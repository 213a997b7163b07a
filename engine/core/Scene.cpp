/*
 * Keeps the ordered list of a scene's root objects and attaches or detaches each one as it enters
 * or leaves. Path lookup matches the first segment against the roots and passes the rest to the
 * object's own find.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

void Scene::addRoot(std::shared_ptr<GameObject> obj, int index) {
    if (!obj) return;
    // A negative index appends and a large one is clamped: with three roots, 7 becomes 3.
    size_t at = index < 0 ? roots_.size() : std::min<size_t>(size_t(index), roots_.size());
    roots_.insert(roots_.begin() + long(at), obj);
    obj->attachToScene(this);
}

std::shared_ptr<GameObject> Scene::removeRoot(GameObject* obj) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [obj](auto& p) { return p.get() == obj; });
    if (it == roots_.end()) return nullptr;
    auto keep = *it;
    roots_.erase(it);
    keep->detachFromScene();
    return keep;
}

int Scene::rootIndex(const GameObject* obj) const {
    for (size_t i = 0; i < roots_.size(); ++i)
        if (roots_[i].get() == obj) return int(i);
    return -1;
}

void Scene::moveRoot(GameObject* obj, int index) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [obj](auto& p) { return p.get() == obj; });
    if (it == roots_.end()) return;
    auto keep = *it;
    roots_.erase(it);
    // The index counts positions after the removal: moving A to 1 in A, B, C gives B, A, C. A
    // negative index means the front here, unlike in addRoot.
    size_t at = index < 0 ? 0 : std::min<size_t>(size_t(index), roots_.size());
    roots_.insert(roots_.begin() + long(at), keep);
}

GameObject* Scene::find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->name() != first || r->isDestroyed()) continue;
        if (slash == std::string_view::npos) return r.get();
        // Roots may share a name, so a miss under one continues with the next.
        if (auto* o = r->find(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

void Scene::unloadAll() {
    // The local list keeps the roots alive during destruction, while the scene already looks
    // empty.
    auto roots = std::move(roots_);
    roots_.clear();
    // Detached first, so each destruction does not search the root list.
    for (auto& r : roots) r->detachFromScene();
    for (auto& r : roots) r->destroyNow();
}

}  // namespace engine
