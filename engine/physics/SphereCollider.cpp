/*
 * Places a sphere in the world from its object's transform and intersects rays with it. raycast()
 * builds on worldCenter() and worldRadius(), which give the local values when there is no object.
 */
#include "engine/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"

ENGINE_COMPONENT(engine::SphereCollider)

namespace engine {

Vec3 SphereCollider::worldCenter() const {
    const GameObject* go = gameObject();
    if (!go) return center;
    const Vec3 s = go->lossyScale();
    return go->worldPosition() + go->worldRotation() * Vec3{center.x * s.x, center.y * s.y, center.z * s.z};
}

float SphereCollider::worldRadius() const {
    const GameObject* go = gameObject();
    if (!go) return radius;
    const Vec3 s = go->lossyScale();
    // Absolute values keep the radius positive under a mirrored (negative) scale.
    return std::abs(radius) * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
}

bool SphereCollider::raycast(const Vec3& origin, const Vec3& direction, float& distance) const {
    if (!isActiveAndEnabled()) return false;
    const float r = worldRadius();
    if (r <= 0) return false;
    // With a unit direction the hit distance t solves t*t + 2*b*t + c = 0, where c is negative
    // inside the sphere. From 5 units in front of a sphere of radius 1, b = -5 and c = 24, so disc
    // = 1 and t = 5 - 1 = 4.
    const Vec3 m = origin - worldCenter();
    const float b = m.x * direction.x + m.y * direction.y + m.z * direction.z;
    const float c = m.x * m.x + m.y * m.y + m.z * m.z - r * r;
    if (c > 0 && b > 0) return false;  // outside and pointing away
    const float disc = b * b - c;
    if (disc < 0) return false;
    distance = std::max(0.0f, -b - std::sqrt(disc));  // 0 from inside
    return true;
}

void SphereCollider::serialize(FieldBinder& b) { b("center", center)("radius", radius)("isTrigger", isTrigger); }

}  // namespace engine
