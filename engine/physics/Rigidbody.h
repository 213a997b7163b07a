#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// A body that the physics step moves by its velocity (and gravity when it uses it). A kinematic
// body is moved only by its transform: the step leaves it alone and its velocity is kept for
// when it turns dynamic again.
class Rigidbody : public Component {
public:
    static constexpr float kGravity = -9.81f;

    bool isKinematic = false;
    bool useGravity = false;
    Vec3 velocity;

    void fixedUpdate() override;
    void serialize(FieldBinder& b) override;
};

}  // namespace engine
