/*
 * Plays timed motions on the character's rigs: a task starts a clip, waits, returns the rig to an
 * idle motion and then calls the completion. An emotion motion is named "emotion-clip" and picks
 * one of two child rigs, while a body motion plays a clip on a single animator. The tasks run on
 * the PlayerInfo component and hold the rigs weakly, since a model may go away during the wait.
 * Without a rig or a host the switches return an empty handle and the completion is not called.
 */
#include "app/character/PiboEmotionMgr.h"

#include "app/character/Utils.h"
#include "app/growth/PlayerInfo.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {

// Registered during static initialisation. A function is handed over instead of the pointer, so
// this line does not itself need the instance.
const bool kEmotions = EmotionPlayer::Provide([]() -> EmotionPlayer* { return PiboEmotionMgr::Instance(); });

engine::Animator* animatorOf(engine::GameObject* o) { return o ? o->getComponent<engine::Animator>() : nullptr; }

void play(engine::Animator* a, const std::string& state) {
    if (a) a->play(state, 0);
}
// Unlike play, this gives an explicit start time of 0, for motions that must run from their
// beginning.
void playFromStart(engine::Animator* a, const std::string& state) {
    if (a) a->play(state, 0, 0.0f);
}
// Without an animator the length is 0, so a motion that waits for its clip ends without a real
// hold.
float clipLength(engine::Animator* a, const std::string& clip) { return a ? a->clipLength(clip) : 0.0f; }
void setSpeed(engine::Animator* a, float s) {
    if (a) a->setSpeed(s);
}

}  // namespace

engine::Component* PiboEmotionMgr::taskHost() {
    engine::Component* host = PlayerInfo::Instance();
    if (!host) engine::Log::error("PiboEmotionMgr>>> no PlayerInfo in the scene to run motions on");
    return host;
}

std::string PiboEmotionMgr::getIdleMotionName(const std::string& assign) {
    if (!assign.empty()) return assign;
    // The list must not be empty, since its size minus one would wrap around and the index would
    // fall outside it.
    std::uniform_int_distribution<size_t> pick(0, idleMotionNames.size() - 1);
    return idleMotionNames[pick(rng_)];
}

engine::TaskHandle PiboEmotionMgr::EmotionSwitch(engine::GameObject* trans, const std::string& emotionId,
                                                 float showTime, std::function<void()> onComplete,
                                                 const std::string& completeMotion) {
    return EmotionSwitch(trans, nullptr, emotionId, showTime, std::move(onComplete), completeMotion);
}

engine::TaskHandle PiboEmotionMgr::EmotionSwitch(engine::GameObject* trans, engine::GameObject* expressionObj,
                                                 const std::string& emotionId, float showTime,
                                                 std::function<void()> onComplete, const std::string& completeMotion) {
    if (!trans) {
        engine::Log::warning("PiboEmotionMgr>>> no rig for ", emotionId);
        return {};
    }
    auto* host = taskHost();
    if (!host) return {};
    // The task outlives this call, so it takes weak references and its own copies of the strings;
    // the caller's arguments may be gone by the time it resumes.
    return host->startTask(emotionTask(engine::weakRef(trans), engine::weakRef(expressionObj), emotionId, showTime,
                                       std::move(onComplete), completeMotion));
}

engine::FrameTask PiboEmotionMgr::emotionTask(std::weak_ptr<engine::GameObject> transRef,
                                              std::weak_ptr<engine::GameObject> expRef, std::string emotionId,
                                              float showTime, std::function<void()> onComplete,
                                              std::string completeMotion) {
    engine::GameObject* trans = engine::alive(transRef);
    if (!trans) co_return;
    // A hidden rig is brought back and the second child of its model is switched off in its place.
    // This expects `trans` to be the first child, as the think motions pass it.
    if (!trans->activeInHierarchy()) {
        trans->setActive(true);
        if (auto* model = trans->parent(); model && model->childCount() > 1) model->child(1)->setActive(false);
    }

    // The split is at the first dash: "blink-think" gives emotion "blink" and clip "think", and
    // later dashes stay in the clip. Without a dash the whole text is the emotion and no clip is
    // played.
    const size_t dash = emotionId.find('-');
    const std::string emotion = emotionId.substr(0, dash);
    const std::string clip = dash == std::string::npos ? std::string() : emotionId.substr(dash + 1);
    if (dash == std::string::npos) engine::Log::warning("PiboEmotionMgr>>> motion without a clip: ", emotionId);

    auto normalRef = engine::weakRef(trans->child(0));
    auto happyRef = engine::weakRef(trans->child(1));
    engine::GameObject* normal = engine::alive(normalRef);
    engine::GameObject* happy = engine::alive(happyRef);
    engine::Animator* anim = nullptr;
    // Any emotion that contains "happy" uses the second child rig. All others use the first one
    // and also play the emotion on the face object, if there is one.
    if (emotion.find("happy") != std::string::npos) {
        if (happy) happy->setActive(true);
        if (normal) normal->setActive(false);
        anim = animatorOf(happy);
    } else {
        if (happy) happy->setActive(false);
        if (normal) normal->setActive(true);
        anim = animatorOf(normal);
        if (auto* face = animatorOf(engine::alive(expRef))) playFromStart(face, emotion);
    }
    if (!clip.empty()) play(anim, clip);

    // A positive show time wins, even over a longer clip; zero or less means the length of the
    // clip.
    const float duration = showTime > 0 ? showTime : clipLength(anim, clip);
    co_await engine::seconds(duration);

    // The pointers from before the wait may dangle by now, so both are fetched again from the weak
    // references.
    normal = engine::alive(normalRef);
    happy = engine::alive(happyRef);
    if (!normal) co_return;  // the rig went away with its model
    normal->setActive(true);
    if (happy) happy->setActive(false);
    play(animatorOf(normal), Instance()->getIdleMotionName(completeMotion));
    // Called after the idle motion is set, so a motion started by the callback is not overwritten
    // by it.
    if (onComplete) onComplete();
}

engine::TaskHandle PiboEmotionMgr::BodySwitch(engine::GameObject* trans, const std::string& clip,
                                              std::function<void()> onComplete, float speed,
                                              const std::string& completeMotion) {
    if (!trans) {
        engine::Log::warning("PiboEmotionMgr>>> no body rig for ", clip);
        return {};
    }
    auto* host = taskHost();
    if (!host) return {};
    // The duration of 0 is only a filler: with `fixedDuration` false the task works out the wait
    // from clip and speed.
    return host->startTask(
        bodyTask(engine::weakRef(trans), clip, false, 0, speed, std::move(onComplete), completeMotion));
}

engine::TaskHandle PiboEmotionMgr::BodySwitch(engine::GameObject* trans, float duration, const std::string& clip,
                                              float speed, const std::string& completeMotion) {
    if (!trans) {
        engine::Log::warning("PiboEmotionMgr>>> no body rig for ", clip);
        return {};
    }
    auto* host = taskHost();
    if (!host) return {};
    // The duration is the real waiting time and is not scaled by `speed`. This form has no
    // completion callback.
    return host->startTask(bodyTask(engine::weakRef(trans), clip, true, duration, speed, {}, completeMotion));
}

engine::FrameTask PiboEmotionMgr::bodyTask(std::weak_ptr<engine::GameObject> transRef, std::string clip,
                                           bool fixedDuration, float duration, float speed,
                                           std::function<void()> onComplete, std::string completeMotion) {
    engine::Animator* anim = animatorOf(engine::alive(transRef));
    if (!anim) {
        engine::Log::warning("PiboEmotionMgr>>> body rig without an animator for ", clip);
        co_return;
    }
    float wait = duration;
    if (fixedDuration) {
        playFromStart(anim, clip);
    } else {
        play(anim, clip);
        // A clip of 3 seconds at speed 1.5 is held for 2 seconds; at speed 0 or -1 it is held for
        // 3.
        const float length = clipLength(anim, clip);
        // A frozen or reversed rig cannot run the clip out; hold for its plain length instead.
        wait = speed > 0 ? length / speed : length;
    }
    setSpeed(anim, speed);
    co_await engine::seconds(wait);

    anim = animatorOf(engine::alive(transRef));
    // If the rig went away during the wait, the task ends without calling onComplete.
    if (!anim) co_return;
    play(anim, Instance()->getIdleMotionName(completeMotion));
    if (onComplete) onComplete();
}

engine::TaskHandle PiboEmotionMgr::PlayThinkAnim() {
    engine::GameObject* model = Utils::Instance()->SwitchPiboStatus(0);
    // The motion plays on the model's first child and is held for 5 seconds whatever the clip's
    // length. Without a model the null is passed on, and EmotionSwitch logs it and returns an
    // empty handle.
    return EmotionSwitch(model ? model->child(0) : nullptr, "blink-think", 5);
}

engine::TaskHandle PiboEmotionMgr::StopThinkAnim() {
    engine::GameObject* model = Utils::Instance()->SwitchPiboStatus(0);
    // Thinking is replaced by playing the "idle" clip on the same rig, again with a hold of 5
    // seconds before the closing idle motion.
    return EmotionSwitch(model ? model->child(0) : nullptr, "blink-idle", 5);
}

}  // namespace pibo
