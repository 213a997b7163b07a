/*
 * Binds a profile's effects and parameter rows and gives range-checked access to single values by
 * position.
 */
#include "engine/anim/PostProcessVolume.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/FieldBinder.h"

ENGINE_COMPONENT(engine::PostProcessVolume)

namespace engine {

void PostProcessVolume::serialize(FieldBinder& b) { b.field("effects", effects).field("parameters", parameters); }

float PostProcessVolume::parameter(size_t effect, size_t index) const {
    // The effect is tested first because its row can only be measured once it exists; rows may
    // differ in length.
    if (effect >= parameters.size() || index >= parameters[effect].size()) return 0;
    return parameters[effect][index];
}

bool PostProcessVolume::setParameter(size_t effect, size_t index, float value) {
    if (effect >= parameters.size() || index >= parameters[effect].size()) return false;
    parameters[effect][index] = value;
    return true;
}

}  // namespace engine
