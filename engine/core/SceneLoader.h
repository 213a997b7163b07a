#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FieldBinder.h"

namespace engine {

class GameObject;
class Scene;

// Collects the object references of a tree being built and binds them once it is complete.
class BuildContext {
public:
    std::string source;                     // for messages
    std::vector<GameObject*> roots;         // roots being built (absolute paths look here first)
    GameObject* currentRoot = nullptr;      // "./" paths are relative to this
    const GameObject* writeRoot = nullptr;  // when writing: paths below it are written relative

    void defer(std::string path, std::function<void(GameObject*)> assign);
    void resolve();
    GameObject* lookup(const std::string& path, GameObject* base) const;

private:
    struct Ref {
        std::string path;
        GameObject* base;
        std::function<void(GameObject*)> assign;
    };
    std::vector<Ref> refs_;
};

// Builds object trees from authored JSON and writes them back (used to clone objects).
//   {"name": "...", "tag": "...", "layer": 0, "active": true, "position": [x,y,z],
//    "rotation": [x,y,z], "scale": [x,y,z], "prefab": "Prefabs/X",
//    "components": [{"type": "Button", "enabled": true, ...fields}], "children": [...]}
class SceneLoader {
public:
    // Builds a detached tree; references stay pending in `ctx` until `ctx.resolve()`.
    static std::shared_ptr<GameObject> build(const Json& node, BuildContext& ctx);
    static Json write(const GameObject& obj, BuildContext& ctx);
    // Builds `node` with its references bound and places it under `parent` (or as a root of `scene`).
    static std::shared_ptr<GameObject> instantiate(const Json& node, GameObject* parent, Scene* scene,
                                                   const std::string& source);
    static bool readFile(const std::string& path, Json& out, std::string& error);
};

}  // namespace engine
