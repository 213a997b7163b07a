#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace pibo {

// A hit area on the character for the pointer ray cast: a box in the object's local space.
// The object's layer and name are what touch handling reads; `part` says which body part the
// box covers ("head", "body", "hand" or "foot").
class BodyPartCollider : public engine::Component {
public:
    std::string part;
    engine::Vec3 center;
    engine::Vec3 size{0.2f, 0.2f, 0.2f};

    // Distance along the ray (origin, unit direction) to where it enters the box; false on a miss
    // or when the box lies behind the origin.
    bool raycast(const engine::Vec3& origin, const engine::Vec3& direction, float& distance) const;

    void serialize(engine::FieldBinder& b) override;
};

}  // namespace pibo
