#pragma once
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"

namespace pibo {

// Component singleton base. A `global` instance registers itself when created and survives scene
// changes; a second global copy destroys its own object. A non-global one is found lazily. The
// registration is kept per engine.
template <class T>
class MonoSington : public engine::Component {
public:
    bool global = true;

    // The registered component, or the first active one in the loaded scenes (null when none).
    static T* Instance() {
        auto* eng = engine::Engine::currentOrNull();
        if (!eng) return nullptr;
        auto& s = slot(*eng);
        if (T* p = engine::alive(s)) return p;
        T* found = eng->scenes().template findObjectOfType<T>(false);
        if (found) s = std::static_pointer_cast<T>(found->shared_from_this());
        return found;
    }
    static bool HasInstance() {
        auto* eng = engine::Engine::currentOrNull();
        return eng && engine::alive(slot(*eng)) != nullptr;
    }

    void awake() override { RegisterSington(); }
    void serialize(engine::FieldBinder& b) override { b("global", global); }

protected:
    // The creation step; classes with their own creation hook skip it and are found lazily.
    void RegisterSington() {
        if (!global) return;
        auto& eng = engine::Engine::current();
        auto& s = slot(eng);
        T* registered = engine::alive(s);
        if (registered && registered != this) {
            gameObject()->destroy();
            return;
        }
        eng.scenes().dontDestroyOnLoad(gameObject());
        s = std::static_pointer_cast<T>(shared_from_this());
    }

private:
    static std::weak_ptr<T>& slot(engine::Engine& eng) { return eng.slots().template get<std::weak_ptr<T>>(); }
};

}  // namespace pibo
