#pragma once
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/frame/EmotionPlayer.h"
#include "app/frame/Sington.h"
#include "engine/task/FrameTask.h"

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace pibo {

// Plays Pibo's motions. An emotion motion "emotion-clip" ("happy-hello") sets the face and runs
// the clip on a figure of the expression rig; a body motion runs a state of the body rig. Each
// motion ends by returning its rig to an idle motion. The tasks run on the PlayerInfo component.
class PiboEmotionMgr final : public Sington<PiboEmotionMgr>, public EmotionPlayer {
public:
    const std::vector<std::string> idleMotionNames = {
        "BreathingIdle", "CatwalkIdleTwistR", "HappyIdle",      "OffensiveIdle", "WarriorIdle", "Idle1",
        "idle",          "Idlefoot",          "Idlelookaround",
    };

    // Emotion motion on the expression rig `trans`. A show time of 0 or less runs for the clip's
    // own length. `completeMotion` names the idle motion to end on (empty: a random one).
    engine::TaskHandle EmotionSwitch(engine::GameObject* trans, const std::string& emotionId, float showTime,
                                     std::function<void()> onComplete = {},
                                     const std::string& completeMotion = "") override;
    // The same, also setting the facial expression on `expressionObj`.
    engine::TaskHandle EmotionSwitch(engine::GameObject* trans, engine::GameObject* expressionObj,
                                     const std::string& emotionId, float showTime,
                                     std::function<void()> onComplete = {},
                                     const std::string& completeMotion = "") override;

    // Body state `clip` on the body rig `trans` at `speed`, for the clip's length / speed.
    engine::TaskHandle BodySwitch(engine::GameObject* trans, const std::string& clip,
                                  std::function<void()> onComplete = {}, float speed = 1,
                                  const std::string& completeMotion = "") override;
    // Body state `clip` from its start at `speed`, for `duration` seconds.
    engine::TaskHandle BodySwitch(engine::GameObject* trans, float duration, const std::string& clip, float speed = 1,
                                  const std::string& completeMotion = "") override;

    // `assign` when given, else one of the idle names chosen uniformly.
    std::string getIdleMotionName(const std::string& assign = "");

    // "blink-think" / "blink-idle" on the current model's expression rig for 5 seconds.
    engine::TaskHandle PlayThinkAnim() override;
    engine::TaskHandle StopThinkAnim() override;

private:
    static engine::Component* taskHost();
    // Static: a task may outlive a reset of the singleton.
    static engine::FrameTask emotionTask(std::weak_ptr<engine::GameObject> trans,
                                         std::weak_ptr<engine::GameObject> expObj, std::string emotionId,
                                         float showTime, std::function<void()> onComplete, std::string completeMotion);
    static engine::FrameTask bodyTask(std::weak_ptr<engine::GameObject> trans, std::string clip, bool fixedDuration,
                                      float duration, float speed, std::function<void()> onComplete,
                                      std::string completeMotion);

    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace pibo
