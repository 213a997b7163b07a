#pragma once
#include <functional>
#include <string>

#include "app/frame/Provided.h"
#include "engine/task/FrameTask.h"

namespace engine {
class GameObject;
}

namespace pibo {

// Pibo's motions as the other subsystems play them (implemented by the character's motions).
class EmotionPlayer : public Provided<EmotionPlayer> {
public:
    // Emotion motion "emotion-clip" on the expression rig `trans`. A show time of 0 or less runs
    // for the clip's own length; `completeMotion` names the idle motion to end on (empty: a random
    // one).
    virtual engine::TaskHandle EmotionSwitch(engine::GameObject* trans, const std::string& emotionId, float showTime,
                                             std::function<void()> onComplete = {},
                                             const std::string& completeMotion = "") = 0;
    // The same, also setting the facial expression on `expressionObj`.
    virtual engine::TaskHandle EmotionSwitch(engine::GameObject* trans, engine::GameObject* expressionObj,
                                             const std::string& emotionId, float showTime,
                                             std::function<void()> onComplete = {},
                                             const std::string& completeMotion = "") = 0;

    // Body state `clip` on the body rig `trans` at `speed`, for the clip's length / speed.
    virtual engine::TaskHandle BodySwitch(engine::GameObject* trans, const std::string& clip,
                                          std::function<void()> onComplete = {}, float speed = 1,
                                          const std::string& completeMotion = "") = 0;
    // Body state `clip` from its start at `speed`, for `duration` seconds.
    virtual engine::TaskHandle BodySwitch(engine::GameObject* trans, float duration, const std::string& clip,
                                          float speed = 1, const std::string& completeMotion = "") = 0;

    // "blink-think" / "blink-idle" on the current model's expression rig for 5 seconds.
    virtual engine::TaskHandle PlayThinkAnim() = 0;
    virtual engine::TaskHandle StopThinkAnim() = 0;

protected:
    ~EmotionPlayer() = default;
};

}  // namespace pibo
