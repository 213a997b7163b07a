/*
 * Ties one set of materials and one sky to an engine; the materials come from materials.json in
 * its config directory.
 */
#include "engine/anim/AnimationSystem.h"

#include "engine/core/Engine.h"
#include "engine/tween/PerEngine.h"

namespace engine {

AnimationSystem& AnimationSystem::of(Engine& e) { return *PerEngine<AnimationSystem>::get(e); }

AnimationSystem& AnimationSystem::current() { return of(Engine::current()); }

AnimationSystem::AnimationSystem(Engine& e) : materials_(e.options().configDir + "/materials.json") {}

void AnimationSystem::setSkybox(std::shared_ptr<Material> material) {
    skybox_ = std::move(material);
    // A null material clears the sky without a call.
    if (skybox_ && onSkybox) onSkybox(*skybox_);
}

}  // namespace engine
