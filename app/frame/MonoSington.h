#pragma once
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"

namespace pibo {

// Component singleton base. A `global` instance registers itself when created and survives scene
// changes; a second global copy destroys its own object. A non-global one is found lazily.
template <class T>
class MonoSington : public engine::Component {
public:
    bool global = true;

    // The registered component, or the first active one in the loaded scenes (null when none).
    static T* Instance() {
        if (T* p = engine::alive(slot())) return p;
        auto* eng = engine::Engine::currentOrNull();
        if (!eng) return nullptr;
        T* found = eng->scenes().template findObjectOfType<T>(false);
        if (found) slot() = std::static_pointer_cast<T>(found->shared_from_this());
        return found;
    }
    static bool HasInstance() { return engine::alive(slot()) != nullptr; }

    void awake() override { RegisterSington(); }
    void serialize(engine::FieldBinder& b) override { b("global", global); }

protected:
    // The creation step; classes with their own creation hook skip it and are found lazily.
    void RegisterSington() {
        if (!global) return;
        T* registered = engine::alive(slot());
        if (registered && registered != this) {
            gameObject()->destroy();
            return;
        }
        engine::Engine::current().scenes().dontDestroyOnLoad(gameObject());
        slot() = std::static_pointer_cast<T>(shared_from_this());
    }

private:
    static std::weak_ptr<T>& slot() {
        static std::weak_ptr<T> s;
        return s;
    }
};

}  // namespace pibo
