#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// A body that the physics step carries: it is the point (its object's world position) that
// trigger volumes detect, and the step moves it by its velocity (and gravity when it uses it).
// A kinematic body is moved only by its transform and by movePosition: the step leaves it alone
// and its velocity is kept for when it turns dynamic again. There is no collision response.
class Rigidbody : public Component {
public:
    static constexpr float kGravity = -9.81f;

    bool isKinematic = false;
    bool useGravity = false;
    Vec3 velocity;

    Vec3 position() const;
    void movePosition(const Vec3& world);
    // Euler angles in degrees, as the object's own.
    Vec3 rotation() const;
    void moveRotation(const Vec3& euler);

    void onEnable() override;
    void onDisable() override;
    void fixedUpdate() override;
    void serialize(FieldBinder& b) override;
};

}  // namespace engine
