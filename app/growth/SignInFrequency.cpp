/*
 * Greets the child in the way the reply's `type` asks for (hearts, sleep or anger) when hp is 100,
 * and otherwise lets Pibo fall and opens the awakening popup. act picks the path, timed invoke
 * steps carry it on, and finish sets the state to END and runs the continuation given to
 * OnComplete. The sleep steps share one invoke key, so stopSleep can cut them off at the point
 * they have reached.
 */
#include "app/growth/SignInFrequency.h"

#include <cmath>
#include <random>

#include "app/character/AwakeningCtrl.h"
#include "app/character/ExpObjMgr.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/LineSpeaker.h"
#include "app/growth/PlayerInfo.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

using engine::GameObject;

namespace {
void speak(const std::string& t, VoiceMode mode) {
    if (auto* ui = LineSpeaker::Current()) ui->PlayTuLinVoice(t, mode);
}
}  // namespace

void SignInFrequency::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("expressionObjs", expressionObjs)("heartEffect", heartEffect)("zEffect", zEffect)("sleepAudSrc", sleepAudSrc);
}

engine::Vec3 SignInFrequency::heartPos(int lv) {
    return lv == 5 ? engine::Vec3{0, 1.0f, 0.5f} : engine::Vec3{0, 0.5f, 0.5f};
}

engine::Vec3 SignInFrequency::zPos(int lv) {
    static const float ys[] = {0.28f, 0.47f, 0.44f, 0.71f, 1.05f};
    return {0, ys[std::clamp(lv, 1, 5) - 1], 0.7f};
}

GameObject* SignInFrequency::rig(const char* part) const {
    GameObject* p = engine::alive(curPlr);
    return p ? p->find(p->name() + part) : nullptr;
}

GameObject* SignInFrequency::face() const {
    // std::clamp needs an upper bound of at least 1 here, so an empty list uses 1; index 0 then
    // fails the size check and gives null. With five faces, level 7 gives index 4.
    size_t i = size_t(std::clamp(level, 1, int(expressionObjs.size() ? expressionObjs.size() : 1)) - 1);
    return i < expressionObjs.size() ? engine::alive(expressionObjs[i]) : nullptr;
}

void SignInFrequency::setFaceSpeed(float s) {
    if (GameObject* f = face())
        if (auto* a = f->getComponent<engine::Animator>()) a->setSpeed(s);
}

SignInFrequency* SignInFrequency::act(const Json& data, int lv) {
    type = int(engine::lenientInteger(data, "type", 0));
    text = data.contains("text") ? engine::jsonText(data["text"]) : std::string();
    level = lv;
    // A curPlr that is still alive is kept, whatever lv says. Levels count from 1 and children
    // from 0, so level 3 takes child 2, and 0 or less takes the first.
    if (!engine::alive(curPlr))
        if (GameObject* models = engine::Engine::current().scenes().find("player1-5"))
            if (GameObject* m = models->child(size_t(std::max(lv, 1) - 1))) curPlr = m->weak();
    double hp = data.contains("hp") ? engine::lenientNumber(data["hp"]).value_or(0) : 0;
    // The fraction is cut off first, so 100.4 still greets while 99.9 counts as 99 and falls. A
    // missing hp is 0 and falls too.
    if (std::trunc(hp) == 100) {
        switch (type) {
        case 1: greetHearts(); break;
        case 2: greetSleep(); break;
        case 3: greetAngry(); break;
        default: break;
        }
    } else {
        fallDown();
    }
    // Must come before the finish below: the other way round, UNDERWAY would overwrite END for a
    // type without a greeting.
    state = SignInFreqState::UNDERWAY;
    if (std::trunc(hp) == 100 && (type < 1 || type > 3)) {
        // No greeting for this type: the start-up must not wait for one.
        engine::Log::warning("SignInFrequency>>> no greeting of type ", type, "; the start-up goes on");
        finish();
    }
    return this;
}

void SignInFrequency::greetHearts() {
    auto* emo = EmotionPlayer::Current();
    GameObject* body = rig("body");
    switch (level) {
    case 1: emo->EmotionSwitch(rig("head"), "happy-Happy1", 0); break;
    case 2: emo->BodySwitch(body, 6, "Foot4"); break;
    case 3: emo->BodySwitch(body, 6, "Body4"); break;
    case 4: emo->BodySwitch(body, 3, "Body1"); break;
    default:
        emo->BodySwitch(body, 3, "Hand2");
        if (GameObject* h = engine::alive(heartEffect)) h->transform.localEulerAngles = {9, 0, 0};
        break;
    }
    if (GameObject* h = engine::alive(heartEffect)) {
        h->transform.localPosition = heartPos(level);
        h->setActive(true);
    }
    speak(text, VoiceMode::VoiceOnly);
    invoke("greeting", 3, [this] {
        // The heart goes before finish, because finish hands control to the continuation.
        if (GameObject* h = engine::alive(heartEffect)) h->setActive(false);
        finish();
    });
}

void SignInFrequency::greetSleep() {
    GameObject* head = rig("head");
    if (level == 1) {
        EmotionPlayer::Current()->EmotionSwitch(head, face(), "blink-idle", 0);
    } else {
        if (head) head->setActive(true);
        if (GameObject* body = rig("body")) body->setActive(false);
        if (GameObject* p = engine::alive(curPlr))
            if (GameObject* normal = p->find(p->name() + "head/" + p->name() + "_normal"))
                if (auto* a = normal->getComponent<engine::Animator>()) a->play("idle_separate");
    }
    if (GameObject* f = face())
        if (auto* a = f->getComponent<engine::Animator>()) a->play("blink", -1, 0.0f);
    setFaceSpeed(6.8f);
    invoke("sleep", 0.5, [this] {
        setFaceSpeed(0.2f);
        invoke("sleep", 1.0, [this] {
            setFaceSpeed(0);
            if (GameObject* z = engine::alive(zEffect)) {
                z->transform.localPosition = zPos(level);
                z->setActive(true);
            }
            if (GameObject* s = engine::alive(sleepAudSrc))
                if (auto* src = s->getComponent<engine::AudioSource>()) {
                    src->setLoop(true);
                    src->play();
                }
            invoke("sleep", 2.0, [this] {
                wake();
                invoke("sleep", 1.0, [this] { finish(); });
            });
        });
    });
}

// Cancelling comes first, so that no later step can switch the z effect on again or call finish.
// The state goes straight to END; the continuation is not run from here.
void SignInFrequency::stopSleep() {
    cancelInvoke("sleep");
    wake();
    state = SignInFreqState::END;
}

// Shared by the timed chain and stopSleep, so it may run before the effect and the sound have
// started. The text is spoken here, not at the start as in the other greetings.
void SignInFrequency::wake() {
    setFaceSpeed(1);
    if (GameObject* z = engine::alive(zEffect)) z->setActive(false);
    if (GameObject* s = engine::alive(sleepAudSrc))
        if (auto* src = s->getComponent<engine::AudioSource>()) src->stop();
    speak(text, VoiceMode::WithFrame);
}

void SignInFrequency::greetAngry() {
    auto* emo = EmotionPlayer::Current();
    GameObject* head = rig("head");
    if (level >= 2 && level <= 4) {
        if (head) head->setActive(true);
        if (GameObject* body = rig("body")) body->setActive(false);
    }
    if (level == 5) {
        GameObject* p9 = engine::Engine::current().scenes().find("player1-5/P9");
        GameObject* p9head = p9 ? p9->find("P9head") : nullptr;
        if (p9head) p9head->setActive(true);
        if (GameObject* b = p9 ? p9->find("P9body") : nullptr) b->setActive(false);
        // Static, so the generator is seeded once. Both ends of the range count, which gives
        // Angry1, Angry2 or Angry3.
        static std::mt19937 rng{std::random_device{}()};
        emo->EmotionSwitch(p9head, face(),
                           "angry-Angry" + std::to_string(std::uniform_int_distribution<int>(1, 3)(rng)), 0);
    } else {
        emo->EmotionSwitch(head, face(), level <= 2 ? "angry-Angry2" : "angry-Angry1", 0);
    }
    speak(text, VoiceMode::VoiceOnly);
    invoke("greeting", 2, [this] { finish(); });
}

void SignInFrequency::fallDown() {
    if (GameObject* p = engine::alive(curPlr))
        if (GameObject* normal = p->find(p->name() + "head/" + p->name() + "_normal"))
            if (auto* a = normal->getComponent<engine::Animator>()) a->play("SweepFall", -1, 0.8f);
    auto* popup = AwakeningCtrl::Instance();
    if (!popup) {
        engine::Log::error("SignInFrequency>>> no AwakeningCtrl in the scene: Pibo cannot be woken");
        return;
    }
    // Takes off the listener of an earlier fall before adding one; otherwise a single press could
    // run onAwaken twice.
    popup->Remove_OnComplete(awakenListener_);
    // The popup holds this callback and may outlive the component, so the callback keeps a weak
    // reference and does nothing once the component is gone.
    std::weak_ptr<engine::Component> self = weak();
    awakenListener_ = popup->OnComplete([self] {
        if (auto* me = engine::alive(self)) static_cast<SignInFrequency*>(me)->onAwaken();
    });
    popup->show("哎呀，你的朋友小P需要重新唤醒，\n现在点击唤醒按钮来唤醒小P吧。");
}

void SignInFrequency::onAwaken() {
    engine::Log::log("onAwaken>>>>>");
    if (auto* popup = AwakeningCtrl::Instance()) popup->Remove_OnComplete(awakenListener_);
    awakenListener_ = 0;
    if (auto* info = PlayerInfo::Instance()) info->actPointV2("hp", 100);
    auto* faces = ExpObjMgr::Instance();
    EmotionPlayer::Current()->EmotionSwitch(rig("head"), faces ? faces->getExpObj(level) : nullptr, "blink-KipUp", 0);
    speak("好的，我原谅你了，知错就改就是好孩子，我们以后还是好朋友哦", VoiceMode::WithFrame);
    // fallDown sets no timer of its own; after a fall, this one leads to finish.
    invoke("greeting", 5, [this] { finish(); });
}

void SignInFrequency::finish() {
    state = SignInFreqState::END;
    invokeCompleteCB();
}

void SignInFrequency::OnComplete(std::function<void()> callback) {
    onComplete_ = std::move(callback);
    // Finished inside act, before the caller could hand over its continuation.
    if (completePending_) invokeCompleteCB();
}

void SignInFrequency::invokeCompleteCB() {
    // Moved into a local before the call, so a callback that sets a new one through OnComplete
    // does not have it cleared afterwards. Without a callback completePending_ becomes true, and
    // the next OnComplete runs its callback at once.
    auto cb = std::move(onComplete_);  // the continuation runs once
    onComplete_ = nullptr;
    completePending_ = !cb;
    if (cb) cb();
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::SignInFrequency)
