// The transform tweens; their start values are read from the object when they start.
#include "engine/tween/TweenManager.h"

namespace engine {

using namespace detail;

namespace {
void put3(float* o, const Vec3& v) { o[0] = v.x, o[1] = v.y, o[2] = v.z; }
}  // namespace

// create() has already appended the record and listed it under &obj, so only the end value and the
// component count remain to be filled in. dims starts at 1, which a three-axis tween has to raise
// to 3.
Tween TweenManager::move(GameObject& obj, const Vec3& to, double duration) {
    Tween t = create(TweenKind::WorldPosition, duration, &obj, TargetKind::Object, obj.weak());
    put3(hotAt(t.slot_).to, to);
    hotAt(t.slot_).dims = 3;
    return t;
}

Tween TweenManager::moveLocal(GameObject& obj, const Vec3& to, double duration) {
    Tween t = create(TweenKind::LocalPosition, duration, &obj, TargetKind::Object, obj.weak());
    put3(hotAt(t.slot_).to, to);
    hotAt(t.slot_).dims = 3;
    return t;
}

// The end value goes into to[0] whichever axis is meant: the kind carries the axis, and dims keeps
// its default of 1. The Y and Z versions work the same way.
Tween TweenManager::moveLocalX(GameObject& obj, float to, double duration) {
    Tween t = create(TweenKind::LocalX, duration, &obj, TargetKind::Object, obj.weak());
    hotAt(t.slot_).to[0] = to;
    return t;
}

Tween TweenManager::moveLocalY(GameObject& obj, float to, double duration) {
    Tween t = create(TweenKind::LocalY, duration, &obj, TargetKind::Object, obj.weak());
    hotAt(t.slot_).to[0] = to;
    return t;
}

Tween TweenManager::moveLocalZ(GameObject& obj, float to, double duration) {
    Tween t = create(TweenKind::LocalZ, duration, &obj, TargetKind::Object, obj.weak());
    hotAt(t.slot_).to[0] = to;
    return t;
}

Tween TweenManager::rotate(GameObject& obj, const Vec3& eulerTo, double duration, bool shortest) {
    Tween t = create(TweenKind::LocalEuler, duration, &obj, TargetKind::Object, obj.weak());
    Hot& h = hotAt(t.slot_);
    put3(h.to, eulerTo);
    // This member shares a union with the jump, setter and text data, so it may be read only for
    // the rotation kind.
    put3(extraAt(t.slot_).x.exact, eulerTo);
    h.dims = 3;
    if (shortest) h.flags |= kShortest;
    return t;
}

Tween TweenManager::scale(GameObject& obj, const Vec3& to, double duration) {
    Tween t = create(TweenKind::LocalScale, duration, &obj, TargetKind::Object, obj.weak());
    put3(hotAt(t.slot_).to, to);
    hotAt(t.slot_).dims = 3;
    return t;
}

Tween TweenManager::jump(GameObject& obj, const Vec3& to, float power, int jumps, double duration, bool local) {
    Tween t =
        create(local ? TweenKind::JumpLocal : TweenKind::JumpWorld, duration, &obj, TargetKind::Object, obj.weak());
    Hot& h = hotAt(t.slot_);
    put3(h.to, to);
    h.dims = 3;
    Extra& x = extraAt(t.slot_);
    x.x.jump.power = power;
    // Zero or negative counts become one hop: 0 and -3 are both stored as 1, while 4 stays 4.
    x.x.jump.count = jumps < 1 ? 1 : jumps;
    return t;
}

}  // namespace engine
