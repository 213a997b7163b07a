#pragma once
#include <set>
#include <string>
#include <vector>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"

namespace pibo::test {

// Every motion the animators of an engine start, in order, with the engine time.
class MotionRecorder {
public:
    struct Motion {
        double t;
        std::string path, state;
    };
    std::vector<Motion> motions;

    void attach(engine::Engine& eng) {
        engine::AnimationSystem::of(eng).onPlay = [this, e = &eng](const engine::MotionEvent& m) {
            motions.push_back({e->time(), m.path, m.state});
        };
    }
    // Stops recording; for a recorder that goes before its engine.
    static void detach(engine::Engine& eng) { engine::AnimationSystem::of(eng).onPlay = nullptr; }
    void clear() { motions.clear(); }
    // When `state` was first played on the object at `path` at or after `since` (-1: never).
    double playedAt(const std::string& path, const std::string& state, double since = 0) const {
        for (auto& m : motions)
            if (m.t >= since && m.path == path && m.state == state) return m.t;
        return -1;
    }
    bool played(const std::string& path, const std::string& state, double since = 0) const {
        return playedAt(path, state, since) >= 0;
    }
    // The states played, in order.
    std::vector<std::string> states() const {
        std::vector<std::string> v;
        for (auto& m : motions) v.push_back(m.state);
        return v;
    }
    // Those on the object at `path` whose state is one of `states`.
    std::vector<Motion> on(const std::string& path, const std::set<std::string>& states) const {
        std::vector<Motion> v;
        for (auto& m : motions)
            if (m.path == path && states.count(m.state)) v.push_back(m);
        return v;
    }
};

}  // namespace pibo::test
