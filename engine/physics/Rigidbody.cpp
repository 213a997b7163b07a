#include "engine/physics/Rigidbody.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"

namespace engine {

ENGINE_COMPONENT(Rigidbody)

Vec3 Rigidbody::position() const { return gameObject()->worldPosition(); }
void Rigidbody::movePosition(const Vec3& world) { gameObject()->setWorldPosition(world); }
Vec3 Rigidbody::rotation() const { return gameObject()->transform.localEulerAngles; }
void Rigidbody::moveRotation(const Vec3& euler) { gameObject()->transform.localEulerAngles = euler; }

void Rigidbody::onEnable() { Engine::current().physics().add(this); }
void Rigidbody::onDisable() { Engine::current().physics().remove(this); }

}  // namespace engine
