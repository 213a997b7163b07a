#include "engine/anim/Camera.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

ENGINE_COMPONENT(engine::Camera)

namespace engine {

namespace {
std::vector<Camera*>& enabledCameras() {
    static auto* v = new std::vector<Camera*>();
    return *v;
}
}  // namespace

Camera::~Camera() { unregister(); }

void Camera::serialize(FieldBinder& b) {
    b.field("cullingMask", cullingMask_).field("depth", depth_).field("fieldOfView", fieldOfView_);
}

void Camera::onEnable() {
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
    for (Camera* c : allCameras())
        if (c->gameObject()->tag() == "MainCamera" && (!best || c->depth_ < best->depth_)) best = c;
    return best;
}

}  // namespace engine
