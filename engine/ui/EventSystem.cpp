/*
 * Decides whether UI controls take input: one active and enabled event system is enough, and input
 * also stays on without an engine or any event system.
 */
#include "engine/ui/EventSystem.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"

namespace engine {

ENGINE_COMPONENT(EventSystem)

bool EventSystem::inputEnabled() {
    auto* e = Engine::currentOrNull();
    if (!e) return true;
    bool exists = false, active = false;
    e->scenes().walk(
        [&](GameObject& o) {
            for (auto& c : o.components()) {
                // A destroyed component still in the list must not count as existing, or it could
                // switch input off.
                if (c->isDestroyed()) continue;
                if (dynamic_cast<EventSystem*>(c.get())) {
                    exists = true;
                    if (c->isActiveAndEnabled()) active = true;
                }
            }
            return active;
        },
        true);
    return active || !exists;
}

}  // namespace engine
