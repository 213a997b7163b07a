#include "engine/physics/Rigidbody.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"

ENGINE_COMPONENT(engine::Rigidbody)

namespace engine {

void Rigidbody::fixedUpdate() {
    if (isKinematic) return;
    const float dt = float(Engine::current().options().fixedStep);
    if (useGravity) velocity.y += kGravity * dt;
    if (velocity.x == 0 && velocity.y == 0 && velocity.z == 0) return;
    GameObject* go = gameObject();
    go->setWorldPosition(go->worldPosition() + velocity * dt);
}

void Rigidbody::serialize(FieldBinder& b) {
    b("isKinematic", isKinematic)("useGravity", useGravity)("velocity", velocity);
}

}  // namespace engine
