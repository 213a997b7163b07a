#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Engine;

// A camera: which layers it draws (bit n = layer n; -1 draws everything) and whether it is on.
class Camera : public Component {
public:
    ~Camera() override;
    void serialize(FieldBinder& b) override;
    void onEnable() override;
    void onDisable() override;

    int32_t cullingMask() const { return cullingMask_; }
    void setCullingMask(int32_t mask) { cullingMask_ = mask; }
    bool seesLayer(int layer) const {
        return layer >= 0 && layer < 32 && ((uint32_t(cullingMask_) >> unsigned(layer)) & 1u);
    }
    float depth() const { return depth_; }
    void setDepth(float d) { depth_ = d; }
    float fieldOfView() const { return fieldOfView_; }
    void setFieldOfView(float f) { fieldOfView_ = f; }

    // The projection, both ways: a perspective view along the object's local +z, y up, with the
    // vertical field of view over the device screen (pixels, origin lower left, y up).
    // worldToScreen gives x, y in pixels and z, the depth in front of the camera (not above 0:
    // behind it, and x, y mean nothing).
    Vec3 worldToScreen(const Vec3& world) const;
    // The ray from the camera through a screen point; its direction has unit length.
    Ray screenPointToRay(Vec2 screenPoint) const;

    // The enabled camera tagged "MainCamera" of the current engine with the lowest depth (null if none).
    static Camera* main();
    // Enabled cameras of the current engine.
    static std::vector<Camera*> allCameras();

private:
    void unregister();

    int32_t cullingMask_ = -1;
    float depth_ = 0;
    float fieldOfView_ = 60;
    Engine* engine_ = nullptr;
};

}  // namespace engine
