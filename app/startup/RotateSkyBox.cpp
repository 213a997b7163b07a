#include "app/startup/RotateSkyBox.h"

#include "engine/core/ComponentRegistry.h"

namespace pibo {

void RotateSkyBox::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("rot", rot)("skyMaterial", skyMaterial);
}

void RotateSkyBox::update() {
    if (skyMaterial) skyMaterial->setFloat("_Rotation", rot);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::RotateSkyBox)
