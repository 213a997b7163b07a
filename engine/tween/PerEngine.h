#pragma once
#include <memory>
#include <unordered_map>

#include "engine/core/Engine.h"

namespace engine {

// One instance of a facility per engine, created on first use and destroyed with the engine.
// The instance is owned by a tick hook, so it goes when the engine drops its hooks; the hook
// also gives the facility its point in the tick when it needs one.
template <class T>
class PerEngine {
public:
    using TickFn = void (*)(T&, Engine&, double dt);

    static std::shared_ptr<T> get(Engine& e, TickPhase phase = TickPhase::LateUpdate, TickFn onTick = nullptr) {
        auto& m = map();
        if (auto it = m.find(&e); it != m.end())
            if (auto p = it->second.lock()) return p;
        auto holder = std::make_shared<Holder>();
        holder->engine = &e;
        holder->obj = std::make_shared<T>(e);
        m[&e] = holder->obj;
        e.addTickHook(phase, [holder, onTick](double dt) {
            if (onTick) onTick(*holder->obj, *holder->engine, dt);
        });
        return holder->obj;
    }

    static T* find(Engine& e) {
        auto& m = map();
        auto it = m.find(&e);
        return it == m.end() ? nullptr : it->second.lock().get();
    }

private:
    struct Holder {
        Engine* engine = nullptr;
        std::shared_ptr<T> obj;
        ~Holder() { map().erase(engine); }
    };
    // Never destroyed: engines held in statics may go after other statics.
    static std::unordered_map<Engine*, std::weak_ptr<T>>& map() {
        static auto* m = new std::unordered_map<Engine*, std::weak_ptr<T>>();
        return *m;
    }
};

}  // namespace engine
