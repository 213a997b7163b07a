#include "app/character/TouchManager.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

void TouchManager::advancedInput(AdvInputType type) {
    // The body-reaction controller does not exist yet; say so instead of dropping the input silently.
    engine::Log::log("TouchManager>>>advancedInput ", AdvInputTypeName(type),
                     ": body reactions are not available yet, input ignored");
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::TouchManager)
