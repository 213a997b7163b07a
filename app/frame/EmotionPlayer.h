#pragma once
#include <functional>
#include <string>

#include "app/frame/Provided.h"
#include "engine/task/FrameTask.h"

namespace engine {
class GameObject;
}

namespace pibo {

// Plays an emotion motion on Pibo's expression rig (implemented by the character's motions).
class EmotionPlayer : public Provided<EmotionPlayer> {
public:
    // A show time of 0 or less runs for the clip's own length; `completeMotion` names the idle
    // motion to end on (empty: a random one).
    virtual engine::TaskHandle EmotionSwitch(engine::GameObject* trans, const std::string& emotionId, float showTime,
                                             std::function<void()> onComplete = {},
                                             const std::string& completeMotion = "") = 0;

protected:
    ~EmotionPlayer() = default;
};

}  // namespace pibo
