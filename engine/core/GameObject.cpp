/*
 * Maintains the object tree, derives active state and world transforms from it, and handles
 * teardown. Parents own their children through shared pointers while the links upward are raw, so
 * each move or removal must update both sides. Activity flows down from the scene through
 * refreshActive, which tells components when an object's effective state flips. Destruction has
 * two stages: destroy marks the subtree and queues it, and destroyNow later runs the hooks and
 * unlinks it.
 */
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"

namespace engine {

std::shared_ptr<GameObject> GameObject::createDetached(std::string name) {
    // The constructor is private, so std::make_shared cannot be used here.
    return std::shared_ptr<GameObject>(new GameObject(std::move(name)));
}

std::shared_ptr<GameObject> GameObject::create(std::string name, GameObject* parent) {
    auto obj = createDetached(std::move(name));
    if (parent) {
        // The local transform is kept as it is, since a new object has no world position worth
        // preserving.
        obj->setParent(parent, false);
    } else {
        auto& sm = Engine::current().scenes();
        Scene* s = sm.activeScene();
        if (!s) s = sm.createScene("Untitled");
        s->addRoot(obj);
    }
    return obj;
}

GameObject::~GameObject() = default;

// Only roots store a scene, so the answer is found at the top of the parent chain; a detached tree
// yields null.
Scene* GameObject::scene() const {
    const GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return o->scene_;
}

void GameObject::setActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    // The observer hears about changes to the object's own flag even when an inactive parent hides
    // them, but not for objects outside a scene.
    if (auto* e = Engine::currentOrNull(); e && e->onActiveChanged && scene()) e->onActiveChanged(*this, on);
    // A root counts its scene as an active parent; a detached object has none and stays inactive.
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : scene_ != nullptr;
    refreshActive(parentActive);
}

// Children depend only on this object's effective state, so an unchanged result ends the walk.
// Switching on an object under an inactive parent, for instance, stops here without touching its
// subtree.
void GameObject::refreshActive(bool parentActive) {
    bool now = parentActive && activeSelf_ && !destroyed_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    if (now)
        becameActive();
    else
        becameInactive();
    auto kids = children_;  // hooks may reparent
    // The parent check skips children that a hook moved away, and the member is read afresh
    // because a hook may have changed it.
    for (auto& c : kids)
        if (c->parent_ == this) c->refreshActive(activeInHierarchy_);
}

void GameObject::becameActive() {
    auto comps = components_;  // hooks may add components
    for (auto& c : comps) c->activate();
}

void GameObject::becameInactive() {
    auto comps = components_;
    auto* eng = Engine::currentOrNull();
    for (auto& c : comps) {
        if (c->enabledCalled_) {
            // Cleared before onDisable, so a nested deactivation from that hook does not disable
            // the component twice.
            c->enabledCalled_ = false;
            if (eng) eng->unregisterEnabled(c.get());
            c->onDisable();
        }
        c->stopAllTasks();
    }
}

Vec3 GameObject::lossyScale() const {
    const Vec3& l = transform.localScale;
    if (!parent_) return l;
    Vec3 p = parent_->lossyScale();
    return {p.x * l.x, p.y * l.y, p.z * l.z};
}

// The parent's scale applies first, then its rotation, then its position. With an unrotated parent
// at x = 10 and scale 2, a local x of 1 gives 12.
Vec3 GameObject::worldPosition() const {
    if (!parent_) return transform.localPosition;
    const Vec3 s = parent_->lossyScale();
    Vec3 scaled{transform.localPosition.x * s.x, transform.localPosition.y * s.y, transform.localPosition.z * s.z};
    return parent_->worldPosition() + parent_->worldRotation() * scaled;
}

Mat3 GameObject::worldRotation() const {
    Mat3 local = Mat3::fromEuler(transform.localEulerAngles);
    return parent_ ? parent_->worldRotation() * local : local;
}

void GameObject::setWorldPosition(const Vec3& p) {
    if (!parent_) {
        transform.localPosition = p;
        return;
    }
    // The transpose of a rotation matrix is its inverse, so this undoes worldPosition: (12 - 10) /
    // 2 gives back 1. An axis with zero scale cannot be inverted and gets 0.
    Vec3 rel = parent_->worldRotation().transposed() * (p - parent_->worldPosition());
    const Vec3 s = parent_->lossyScale();
    transform.localPosition = {s.x != 0 ? rel.x / s.x : 0, s.y != 0 ? rel.y / s.y : 0, s.z != 0 ? rel.z / s.z : 0};
}

void GameObject::removeChild(GameObject* c) {
    auto it = std::find_if(children_.begin(), children_.end(), [c](auto& p) { return p.get() == c; });
    if (it != children_.end()) children_.erase(it);
}

void GameObject::setParent(GameObject* parent, bool worldPositionStays) {
    // Moving under itself or a descendant would create a cycle and break every walk up the
    // parents, so the call does nothing.
    if (parent == this || (parent && parent->isDescendantOf(this))) return;
    // The position and scene must be read before unlinking, and `self` keeps the object alive once
    // its old owner lets go.
    Vec3 world = worldPosition();
    auto self = shared_from_this();
    Scene* oldScene = scene();
    if (parent_) {
        parent_->removeChild(this);
        parent_ = nullptr;
    } else if (scene_) {
        scene_->removeRoot(this);
    }
    scene_ = nullptr;
    if (parent) {
        parent->children_.push_back(self);
        parent_ = parent;
        if (worldPositionStays) setWorldPosition(world);
        refreshActive(parent->activeInHierarchy_);
    } else {
        // Without a parent the object stays in its former scene; one that had none joins the
        // active scene, if there is one.
        Scene* s = oldScene ? oldScene : Engine::current().scenes().activeScene();
        if (s) {
            s->addRoot(self);  // activates as a root
        } else {
            refreshActive(false);
        }
        if (worldPositionStays) transform.localPosition = world;
    }
}

int GameObject::siblingIndex() const {
    if (parent_) {
        for (size_t i = 0; i < parent_->children_.size(); ++i)
            if (parent_->children_[i].get() == this) return int(i);
        return 0;
    }
    return scene_ ? scene_->rootIndex(this) : 0;
}

void GameObject::setSiblingIndex(int index) {
    if (!parent_) {
        if (scene_) scene_->moveRoot(this, index);
        return;
    }
    auto& v = parent_->children_;
    auto it = std::find_if(v.begin(), v.end(), [this](auto& p) { return p.get() == this; });
    if (it == v.end()) return;
    auto self = *it;
    v.erase(it);
    // The index counts positions after removal and is clamped: in A, B, C, moving A to 1 gives B,
    // A, C, and a huge index means last.
    size_t at = index < 0 ? 0 : std::min<size_t>(size_t(index), v.size());
    v.insert(v.begin() + long(at), self);
}

// Empty segments are skipped, so "a//b" equals "a/b" and an empty path returns this object. Only
// the first live child with a matching name is followed; there is no backtracking into later
// siblings of the same name.
GameObject* GameObject::find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view seg = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (seg.empty()) continue;
        const GameObject* next = nullptr;
        for (auto& c : cur->children_)
            if (c->name_ == seg && !c->destroyed_) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<GameObject*>(cur);
}

std::string GameObject::path() const {
    std::string p = name_;
    for (const GameObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

bool GameObject::isDescendantOf(const GameObject* ancestor) const {
    for (const GameObject* o = parent_; o; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

// `out` is left untouched when the result is false.
bool GameObject::pathBelow(const GameObject* ancestor, std::string& out) const {
    if (this == ancestor) {
        out.clear();
        return true;
    }
    if (!isDescendantOf(ancestor)) return false;
    std::string p = name_;
    for (const GameObject* o = parent_; o != ancestor; o = o->parent_) p = o->name_ + "/" + p;
    out = p;
    return true;
}

Component* GameObject::addComponent(std::shared_ptr<Component> c) {
    // The owner is set first so that the component can reach its object during activation.
    c->gameObject_ = this;
    components_.push_back(c);
    c->activate();
    return c.get();
}

Component* GameObject::getComponentByTypeName(std::string_view type) const {
    for (auto& c : components_)
        if (!c->isDestroyed() && c->typeName() == type) return c.get();
    return nullptr;
}

// The whole subtree is marked, but only this object is queued, because destroyNow descends by
// itself. A later destroy on a marked descendant returns early.
void GameObject::destroy() {
    if (markedForDestroy_ || destroyed_) return;
    markedForDestroy_ = true;
    // Tasks end at once; hooks and removal follow at the end of the tick.
    std::vector<GameObject*> stack{this};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->markedForDestroy_ = true;
        for (auto& c : o->components_) {
            c->pendingDestroy_ = true;
            c->stopAllTasks();
        }
        for (auto& ch : o->children_) stack.push_back(ch.get());
    }
    if (auto* e = Engine::currentOrNull()) e->scheduleDestroy(shared_from_this());
}

void GameObject::destroyNow() {
    if (destroyed_) return;
    auto self = shared_from_this();
    markedForDestroy_ = true;
    // Set before any hook runs: nested calls return at once, and refreshActive can no longer
    // reactivate the object.
    destroyed_ = true;
    if (activeInHierarchy_) {
        activeInHierarchy_ = false;
        becameInactive();
    }
    // Each child removes itself from children_, so the loop needs a copy. Children finish
    // completely before this object's components get onDestroy.
    auto kids = children_;
    for (auto& c : kids) c->destroyNow();
    auto comps = components_;
    for (auto& c : comps) {
        c->stopAllTasks();
        c->cancelInvoke();
        // Components that never awoke get no onDestroy.
        if (c->awoken_ && !c->destroyed_) c->onDestroy();
        c->destroyed_ = true;
    }
    if (parent_) {
        parent_->removeChild(this);
        parent_ = nullptr;
    } else if (scene_) {
        scene_->removeRoot(this);
        scene_ = nullptr;
    }
    children_.clear();
}

void GameObject::attachToScene(Scene* scene) {
    scene_ = scene;
    parent_ = nullptr;
    refreshActive(true);
}

// Drops only the link; the active state stays until the next refresh.
void GameObject::detachFromScene() { scene_ = nullptr; }

// Clones by writing the object to JSON and building a new tree from it. Setting writeRoot makes
// references within the subtree relative, so they bind to the clone's own objects.
std::shared_ptr<GameObject> instantiate(GameObject& original, GameObject* parent) {
    BuildContext wctx;
    wctx.writeRoot = &original;
    Json node = SceneLoader::write(original, wctx);
    Scene* scene = parent ? nullptr : (original.scene() ? original.scene() : Engine::current().scenes().activeScene());
    return SceneLoader::instantiate(node, parent, scene, "clone of " + original.name());
}

}  // namespace engine
