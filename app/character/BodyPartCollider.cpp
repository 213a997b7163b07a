#include "app/character/BodyPartCollider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"

namespace pibo {

namespace {
// Product of the local scales from the object up to the root (rotation does not shear here).
engine::Vec3 lossyScale(const engine::GameObject& o) {
    engine::Vec3 s{1, 1, 1};
    for (const engine::GameObject* p = &o; p; p = p->parent()) {
        s.x *= p->transform.localScale.x;
        s.y *= p->transform.localScale.y;
        s.z *= p->transform.localScale.z;
    }
    return s;
}
}  // namespace

bool BodyPartCollider::raycast(const engine::Vec3& origin, const engine::Vec3& direction, float& distance) const {
    auto* go = gameObject();
    if (!go) return false;
    const engine::Vec3 scale = lossyScale(*go);
    const engine::Mat3 toLocal = go->worldRotation().transposed();
    // Work in the box's frame, scaled so that the box is axis aligned and unscaled.
    engine::Vec3 o = toLocal * (origin - go->worldPosition());
    engine::Vec3 d = toLocal * direction;
    const float sc[3] = {scale.x, scale.y, scale.z};
    float* oc[3] = {&o.x, &o.y, &o.z};
    float* dc[3] = {&d.x, &d.y, &d.z};
    const float c[3] = {center.x, center.y, center.z};
    const float h[3] = {std::abs(size.x) / 2, std::abs(size.y) / 2, std::abs(size.z) / 2};
    float tMin = 0;
    float tMax = std::numeric_limits<float>::max();
    for (int i = 0; i < 3; ++i) {
        if (sc[i] == 0) return false;  // a flattened box cannot be hit
        // Parameter t stays the same as in world space: only positions are divided by scale.
        const float oi = *oc[i] / sc[i] - c[i];
        const float di = *dc[i] / sc[i];
        if (std::abs(di) < 1e-9f) {
            if (oi < -h[i] || oi > h[i]) return false;
            continue;
        }
        float t1 = (-h[i] - oi) / di;
        float t2 = (h[i] - oi) / di;
        if (t1 > t2) std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        if (tMin > tMax) return false;
    }
    distance = tMin;
    return true;
}

void BodyPartCollider::serialize(engine::FieldBinder& b) { b("part", part)("center", center)("size", size); }

}  // namespace pibo

ENGINE_COMPONENT(pibo::BodyPartCollider)
