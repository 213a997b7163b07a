/*
 * Tests points against a rotated, scaled box and keeps the collider listed with the current
 * engine's physics while it is enabled.
 */
#include "engine/physics/BoxCollider.h"

#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"

namespace engine {

ENGINE_COMPONENT(BoxCollider)

void BoxCollider::serialize(FieldBinder& b) { b("center", center)("size", size)("isTrigger", isTrigger); }

bool BoxCollider::contains(const Vec3& world) const {
    const GameObject* o = gameObject();
    const Vec3 d = world - o->worldPosition();
    // The transpose of a rotation matrix is its inverse, so this turns the offset back into the
    // object's axes.
    const Vec3 local = o->worldRotation().transposed() * d;
    const Vec3 s = o->lossyScale();
    // A zero scale contains nothing and must not be divided by. With center 1, size 2 and scale 3,
    // p = 6 gives |6 / 3 - 1| = 1 <= 1, so the faces count as inside.
    auto inside = [](float p, float c, float extent, float scale) {
        if (scale == 0) return false;
        return std::fabs(p / scale - c) <= std::fabs(extent) / 2;
    };
    return inside(local.x, center.x, size.x, s.x) && inside(local.y, center.y, size.y, s.y) &&
           inside(local.z, center.z, size.z, s.z);
}

void BoxCollider::onEnable() { Engine::current().physics().add(this); }
void BoxCollider::onDisable() { Engine::current().physics().remove(this); }

}  // namespace engine
