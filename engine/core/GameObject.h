#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/Math.h"

namespace engine {

class Scene;

struct Transform {
    Vec3 localPosition;
    Vec3 localEulerAngles;
    Vec3 localScale{1, 1, 1};
};

// A node of the scene tree: name, tag, layer, transform, ordered children and components.
class GameObject : public std::enable_shared_from_this<GameObject> {
public:
    // A new object; with a parent it is placed under it, else at the root of the active scene.
    static std::shared_ptr<GameObject> create(std::string name, GameObject* parent = nullptr);
    // A detached object (not in any scene, so not active in the hierarchy) for loaders.
    static std::shared_ptr<GameObject> createDetached(std::string name);
    ~GameObject();

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    int layer() const { return layer_; }
    void setLayer(int l) { layer_ = l; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool on);

    Transform transform;
    Vec3 worldPosition() const;
    void setWorldPosition(const Vec3& p);
    Mat3 worldRotation() const;
    // The scale of all parents and this object together (rotation ignored).
    Vec3 lossyScale() const;

    GameObject* parent() const { return parent_; }
    Scene* scene() const;
    // Moves the object under `parent` (nullptr: root of its scene) at the end of the children.
    void setParent(GameObject* parent, bool worldPositionStays = true);
    const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    GameObject* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsFirstSibling() { setSiblingIndex(0); }
    void setAsLastSibling() { setSiblingIndex(INT32_MAX); }

    // "a/b/c" below this object, inactive objects included.
    GameObject* find(std::string_view path) const;
    // The path from the scene root ("CharacterPrefab/Canvas/BlackLayer").
    std::string path() const;
    // The path of this object below `ancestor` ("" for the ancestor itself); false if not below.
    bool pathBelow(const GameObject* ancestor, std::string& out) const;
    bool isDescendantOf(const GameObject* ancestor) const;

    // Components.
    Component* addComponent(std::shared_ptr<Component> c);
    template <class T, class... A>
    T* addComponent(A&&... args) {
        return static_cast<T*>(addComponent(std::make_shared<T>(std::forward<A>(args)...)));
    }
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (!c->isDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& c : components_)
            if (!c->isDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto& ch : children_) ch->getComponentsInChildren<T>(out, includeInactive);
    }
    Component* getComponentByTypeName(std::string_view type) const;

    // Deferred destruction at the end of the tick.
    void destroy();
    bool isDestroyed() const { return destroyed_; }
    bool isMarkedForDestroy() const { return markedForDestroy_; }

    std::weak_ptr<GameObject> weak() { return weak_from_this(); }

    // Engine internals.
    void attachToScene(Scene* scene);  // as a root
    void detachFromScene();
    void destroyNow();

private:
    friend class Engine;
    explicit GameObject(std::string name) : name_(std::move(name)) {}
    void refreshActive(bool parentActive);
    void becameActive();
    void becameInactive();
    void removeChild(GameObject* c);

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyed_ = false;
    bool markedForDestroy_ = false;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;  // set on roots only
    std::vector<std::shared_ptr<GameObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
};

// A weak reference to `o` (empty for null).
inline std::weak_ptr<GameObject> weakRef(GameObject* o) { return o ? o->weak() : std::weak_ptr<GameObject>(); }

// Clones `original` with its subtree and components (serialized fields) under `parent`.
std::shared_ptr<GameObject> instantiate(GameObject& original, GameObject* parent);

// A reference to a component is the path of its object; it binds the first component of the type there.
template <class T>
struct FieldTraits<std::weak_ptr<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static void read(const Json& j, std::weak_ptr<T>& v, FieldBinder& b) {
        b.readRef(j, [&v](GameObject* o) {
            v.reset();
            if (!o) return;
            if (auto* c = o->template getComponent<T>()) v = std::static_pointer_cast<T>(c->shared_from_this());
        });
    }
    static void write(Json& j, const std::weak_ptr<T>& v, FieldBinder& b) {
        auto p = v.lock();
        b.writeRef(j, p ? p->gameObject() : nullptr);
    }
};

}  // namespace engine
