#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/anim/MaterialLibrary.h"

namespace engine {

class Engine;

// What an Animator was asked to play, for the event log.
struct MotionEvent {
    std::string path;  // object path from the scene root
    std::string state;
    int layer = 0;
    bool known = true;  // false: the controller has no such state and nothing changed
};

// The animation facility of one engine: the shared materials and the play observer.
class AnimationSystem {
public:
    static AnimationSystem& of(Engine& e);
    static AnimationSystem& current();
    explicit AnimationSystem(Engine& e);

    MaterialLibrary& materials() { return materials_; }
    // The scene's sky: the material drawn behind everything (null: none set).
    const std::shared_ptr<Material>& skybox() const { return skybox_; }
    void setSkybox(std::shared_ptr<Material> material);
    // Called whenever the sky is set.
    std::function<void(const Material&)> onSkybox;
    // Called for every Animator::play and crossFade.
    std::function<void(const MotionEvent&)> onPlay;

private:
    MaterialLibrary materials_;
    std::shared_ptr<Material> skybox_;
};

}  // namespace engine
