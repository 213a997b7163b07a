#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// A body that the physics step carries: it is the point (its object's world position) that
// trigger volumes detect. Moves are applied at once; there is no gravity and no collision
// response, only what a walking character in a play area needs.
class Rigidbody : public Component {
public:
    Vec3 position() const;
    void movePosition(const Vec3& world);
    // Euler angles in degrees, as the object's own.
    Vec3 rotation() const;
    void moveRotation(const Vec3& euler);

    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
