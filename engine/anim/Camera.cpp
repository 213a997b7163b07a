/*
 * Keeps a process-wide list of enabled cameras and converts between world positions and screen
 * pixels. Enabling a camera adds it to the list together with the engine current at that moment;
 * disabling or destroying it takes it out. Lookups filter that shared list by the current engine,
 * so several engines can coexist.
 */
#include "engine/anim/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/device/Device.h"

ENGINE_COMPONENT(engine::Camera)

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;
// Without an engine: a phone in portrait, the size the authored layouts are made for.
constexpr Vec2 kDefaultScreen{1080, 1920};

Vec2 screenSize() {
    auto* e = Engine::currentOrNull();
    if (!e) return kDefaultScreen;
    return {float(e->device().screenWidth()), float(e->device().screenHeight())};
}

std::vector<Camera*>& enabledCameras() {
    // Allocated once and never freed, so cameras destroyed during program exit can still
    // unregister.
    static auto* v = new std::vector<Camera*>();
    return *v;
}
}  // namespace

Camera::~Camera() { unregister(); }

void Camera::serialize(FieldBinder& b) {
    b.field("cullingMask", cullingMask_).field("depth", depth_).field("fieldOfView", fieldOfView_);
}

void Camera::onEnable() {
    // Removing first keeps the camera from being listed twice.
    unregister();
    engine_ = Engine::currentOrNull();
    enabledCameras().push_back(this);
}

void Camera::onDisable() { unregister(); }

void Camera::unregister() {
    auto& v = enabledCameras();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    engine_ = nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    Engine* e = Engine::currentOrNull();
    for (Camera* c : enabledCameras())
        if (c->engine_ == e && c->isActiveAndEnabled()) out.push_back(c);
    return out;
}

Camera* Camera::main() {
    Camera* best = nullptr;
    // Among equal depths the camera enabled first wins, because only a strictly lower depth
    // replaces it.
    for (Camera* c : allCameras())
        if (c->gameObject()->tag() == "MainCamera" && (!best || c->depth_ < best->depth_)) best = c;
    return best;
}

Vec3 Camera::worldToScreen(const Vec3& world) const {
    const GameObject* o = gameObject();
    const Vec2 screen = screenSize();
    // Half the field of view in radians: 60 degrees gives tan(30°), about 0.577.
    const float tanHalf = std::tan(fieldOfView_ * kPi / 360.0f);
    if (!o || screen.x <= 0 || screen.y <= 0 || tanHalf <= 0) return {0, 0, 0};
    // The transpose of a rotation is its inverse, so this turns the world offset into camera
    // space.
    const Vec3 p = o->worldRotation().transposed() * (world - o->worldPosition());
    if (p.z <= 0) return {0, 0, p.z};
    const float aspect = screen.x / screen.y;
    // A point straight ahead has p.x and p.y of 0 and lands mid-screen, at (540, 960) on 1080 x
    // 1920.
    return {(p.x / p.z / (tanHalf * aspect) + 1) / 2 * screen.x, (p.y / p.z / tanHalf + 1) / 2 * screen.y, p.z};
}

Ray Camera::screenPointToRay(Vec2 screenPoint) const {
    const GameObject* o = gameObject();
    if (!o) return {{0, 0, 0}, {0, 0, 1}};
    const Vec2 screen = screenSize();
    const float tanHalf = std::tan(fieldOfView_ * kPi / 360.0f);
    const float aspect = screen.y > 0 ? screen.x / screen.y : 1;
    // Inverts worldToScreen on the plane at depth 1; an empty screen axis gives 0, the view's
    // centre.
    const Vec3 local{screen.x > 0 ? (2 * screenPoint.x / screen.x - 1) * tanHalf * aspect : 0,
                     screen.y > 0 ? (2 * screenPoint.y / screen.y - 1) * tanHalf : 0, 1};
    Vec3 dir = o->worldRotation() * local;
    dir = dir * (1.0f / dir.length());
    return {o->worldPosition(), dir};
}

}  // namespace engine
