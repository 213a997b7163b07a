#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

// A loaded scene: it owns its root objects.
class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    const std::vector<std::shared_ptr<GameObject>>& roots() const { return roots_; }

    // Takes ownership of a root object and activates it in the hierarchy.
    void addRoot(std::shared_ptr<GameObject> obj, int index = -1);
    std::shared_ptr<GameObject> removeRoot(GameObject* obj);
    int rootIndex(const GameObject* obj) const;
    void moveRoot(GameObject* obj, int index);
    // "root/child/grandchild", inactive objects included.
    GameObject* find(std::string_view path) const;
    // Destroys every object now (scene unload).
    void unloadAll();

private:
    std::string name_;
    std::vector<std::shared_ptr<GameObject>> roots_;
};

}  // namespace engine
