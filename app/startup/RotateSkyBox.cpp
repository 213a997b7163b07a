#include "app/startup/RotateSkyBox.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/core/ComponentRegistry.h"

namespace pibo {

void RotateSkyBox::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("rot", rot)("skyMaterial", skyMaterial);
}

void RotateSkyBox::update() {
    if (skyMaterial) skyMaterial->setFloat("_Rotation", rot);
    // The background the child chose is the sky that is drawn; it turns the same way.
    if (auto& sky = engine::AnimationSystem::current().skybox(); sky && sky != skyMaterial)
        sky->setFloat("_Rotation", rot);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::RotateSkyBox)
