/*
 * Moves a body by its velocity in fixedUpdate and registers it with physics while it is enabled.
 * The position is kept in the game object, so Physics::step sees whatever was written there last.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"

namespace engine {

ENGINE_COMPONENT(Rigidbody)

Vec3 Rigidbody::position() const { return gameObject()->worldPosition(); }
void Rigidbody::movePosition(const Vec3& world) { gameObject()->setWorldPosition(world); }
// Local angles, unlike position, which is in world space.
Vec3 Rigidbody::rotation() const { return gameObject()->transform.localEulerAngles; }
void Rigidbody::moveRotation(const Vec3& euler) { gameObject()->transform.localEulerAngles = euler; }

void Rigidbody::onEnable() { Engine::current().physics().add(this); }
void Rigidbody::onDisable() { Engine::current().physics().remove(this); }

void Rigidbody::fixedUpdate() {
    if (isKinematic) return;
    const float dt = float(Engine::current().options().fixedStep);
    // Velocity changes before position: from rest with a step of 0.02, velocity.y becomes -0.1962
    // and the body drops 0.003924 in the same call.
    if (useGravity) velocity.y += kGravity * dt;
    if (velocity.x == 0 && velocity.y == 0 && velocity.z == 0) return;
    GameObject* go = gameObject();
    go->setWorldPosition(go->worldPosition() + velocity * dt);
}

void Rigidbody::serialize(FieldBinder& b) {
    b("isKinematic", isKinematic)("useGravity", useGravity)("velocity", velocity);
}

}  // namespace engine
