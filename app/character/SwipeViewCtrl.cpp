#include "app/character/SwipeViewCtrl.h"

#include <cmath>

#include "engine/anim/Camera.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/input/SwipeGestureRecognizer.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"

namespace pibo {

namespace {

constexpr float kRadToDeg = 57.2957795f;
// Nearer than this the camera draws nothing.
constexpr float kNearestDepth = 0.3f;

// The world point seen at `screenPoint` at `depth` in front of the camera.
bool worldPoint(const engine::Camera& cam, engine::Vec2 screenPoint, float depth, engine::Vec3& out) {
    const engine::Ray ray = cam.screenPointToRay(screenPoint);
    const engine::Vec3 forward = cam.gameObject()->worldRotation() * engine::Vec3{0, 0, 1};
    const float along = ray.direction.x * forward.x + ray.direction.y * forward.y + ray.direction.z * forward.z;
    if (along <= 0) return false;
    out = ray.origin + ray.direction * (depth / along);
    return true;
}

}  // namespace

void SwipeViewCtrl::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("arrow", arrow);
}

void SwipeViewCtrl::OnSwipe(const engine::SwipeGestureRecognizer& swipe) {
    engine::GameObject* a = engine::alive(arrow);
    engine::Camera* cam = engine::Camera::main();
    if (!a || !cam) {
        engine::Log::warning("SwipeViewCtrl>>> no arrow or no main camera to draw the swipe");
        return;
    }
    // One unit in front of the stage plane (z = 0) that Pibo stands on, whichever side of it the
    // camera is on: the camera's z taken as a signed depth would put the arrow behind it.
    const float depth = std::max(kNearestDepth, std::abs(cam->gameObject()->worldPosition().z) - 1);
    engine::Vec3 from, to;
    if (!worldPoint(*cam, swipe.startFocus(), depth, from) || !worldPoint(*cam, swipe.endFocus(), depth, to)) return;
    a->transform.localEulerAngles = {0, 0, std::atan2(-swipe.distanceY(), swipe.distanceX()) * kRadToDeg};
    a->setWorldPosition(from);
    a->setActive(true);
    auto& tweens = engine::tweens();
    tweens.killTweensOf(a);
    std::weak_ptr<engine::GameObject> w = arrow;
    tweens.move(*a, to, kMoveSeconds).onComplete([w] {
        if (auto* o = engine::alive(w)) o->setActive(false);
    });
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::SwipeViewCtrl)
