#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// A sphere in the object's local space (scaled by the largest axis of the object's lossy scale,
// as a sphere stays round). A trigger reports no contacts; ray casts see it either way.
class SphereCollider : public Component {
public:
    Vec3 center;
    float radius = 0.5f;
    bool isTrigger = false;

    // Distance along the ray (origin, unit direction) to where it enters the sphere; false on a
    // miss, when the sphere lies behind the origin or when the collider is off.
    bool raycast(const Vec3& origin, const Vec3& direction, float& distance) const;
    // The sphere's middle and radius in world space.
    Vec3 worldCenter() const;
    float worldRadius() const;

    void serialize(FieldBinder& b) override;
};

}  // namespace engine
