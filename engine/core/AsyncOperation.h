#pragma once
#include <string>

namespace engine {

// A background scene load. Progress stops at 0.9 while activation is held back. A held-back load
// is abandoned (done, never activated) when the scene that asked for it is left or when the same
// scene is asked for again.
class AsyncOperation {
public:
    explicit AsyncOperation(std::string scene) : scene_(std::move(scene)) {}
    const std::string& sceneName() const { return scene_; }
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool failed() const { return failed_; }
    bool abandoned() const { return abandoned_; }
    bool allowSceneActivation = true;

private:
    friend class SceneManager;
    std::string scene_;
    float progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
    bool abandoned_ = false;
};

}  // namespace engine
