#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// A box in its object's local space (`center`, `size`). As a trigger it reports the bodies that
// enter and leave it to the components of both objects (onTriggerEnter / onTriggerExit, with the
// other side's collider or body).
class BoxCollider : public Component {
public:
    Vec3 center;
    Vec3 size{1, 1, 1};
    bool isTrigger = false;

    // Whether the world point lies inside the box (its object's rotation and scale applied).
    bool contains(const Vec3& world) const;

    void serialize(FieldBinder& b) override;
    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
