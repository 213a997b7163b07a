/*
 * Turns touch gestures on the character into a motion plus a spoken line. GetOverSceneObject is
 * the entry: a running ball game takes the touch, otherwise current activities stop, the idle wait
 * is armed again and the gesture goes to its handler. Handlers fetch the expression rig with
 * rig(0) or the body rig with rig(1), and expression motions are tracked so that a fall can stop
 * them. Too many triple taps start a fall, which sets fallen_, empties hp and blocks the idle wait
 * until the awakening popup completes and onAwaken reverses all three.
 */
#include "app/character/Player_Body_Collider_Controller.h"

#include "app/character/AwakeningCtrl.h"

#include <vector>

#include "app/character/AITalkSheets.h"
#include "app/character/AwakeningCtrl.h"
#include "app/character/ConTapCtrl.h"
#include "app/character/ExpObjMgr.h"
#include "app/character/GesturesMgr.h"
#include "app/character/PiboEmotionMgr.h"
#include "app/character/Utils.h"
#include "app/frame/LineSpeaker.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/ReceiveBallGame.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"

namespace pibo {

namespace {

using engine::GameObject;

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

struct Mood {
    AITalkKey key;
    const char* motion;  // the state number is appended
};
// onHeadTap indexes this table with pick(4), so that number has to change along with the count of
// rows.
constexpr Mood kMoods[] = {
    {AITalkKey::Head_Angry, "angry-Angry"},
    {AITalkKey::Head_Happy, "happy-happy"},
    {AITalkKey::Head_Sad, "sad-Sad"},
    {AITalkKey::Head_Fear, "fear-Fear"},
};

// Triple-tap motions by series count 1..8, at level 1 and at levels 2 to 5, and the lines.
constexpr const char* kConTapLevel1[] = {"happy-Happy1", "blink-Angry2", "blink-Angry2", "angry-Angry1",
                                         "angry-Angry1", "angry-Angry1", "sad-Sad1",     "angry-FallingDown"};
// Both motion tables are indexed by count - 1 after a check for 1 to 8, so each must keep eight
// entries.
constexpr const char* kConTapLevel2to5[] = {"happy-happy1", "blink-Angry1", "blink-Angry1", "angry-Angry2",
                                            "angry-Angry3", "angry-Angry4", "sad-Sad1",     "angry-FallingDown"};
constexpr const char* kConTapLines[] = {
    "嗨，小朋友，终于等到你了",       "小朋友，有什么需要帮助吗？",
    "小朋友，你有烦恼需要挖一挖吗？", "小朋友，不要调皮咯，我会生气的",
    "再这样我就不跟你玩了",           "哼，我不理你了",
    "芭比Q了，小P能量即将消失",       Player_Body_Collider_Controller::kFallDownTalk,
};

constexpr float kDizzySeconds = 7;
constexpr float kSweepFallSeconds = 5;
constexpr int kTouchRearmDelay = 2;
constexpr int kAwakenRearmDelay = 3;

// The part a collider's name stands for, looked up in this order; null when it names none.
const char* bodyPart(const std::string& name) {
    if (contains(name, "body")) return "Body";
    if (contains(name, "hand")) return "Hand";
    if (contains(name, "foot")) return "Foot";
    return nullptr;
}

// The level of the body lines from the model number (second character of the model's name); 0
// for a model without body lines.
int lineLevel(const std::string& modelName) {
    // Guards the read of the second character; a shorter name counts as a model without lines.
    if (modelName.size() < 2) return 0;
    switch (modelName[1]) {
    case '3': return 2;
    case '4': return 3;
    case '7': return 4;
    case '9': return 5;
    default: return 0;
    }
}

PiboEmotionMgr& motions() { return *PiboEmotionMgr::Instance(); }

}  // namespace

// Uniform over 0 to n - 1. An n below 1 returns 0, because the distribution requires its upper
// bound not to lie below its lower one.
int Player_Body_Collider_Controller::pick(int n) {
    if (n < 1) return 0;
    std::uniform_int_distribution<int> d(0, n - 1);
    return d(rng_);
}

// Finished handles are dropped on each call, so the list holds little more than the motions still
// playing.
void Player_Body_Collider_Controller::track(engine::TaskHandle h) {
    std::erase_if(motions_, [](const engine::TaskHandle& m) { return !m.isRunning(); });
    if (h.isRunning()) motions_.push_back(std::move(h));
}

// The motions run as tasks on PlayerInfo, so only that component can stop them; without it the
// handles are merely forgotten.
void Player_Body_Collider_Controller::stopTrackedMotions() {
    if (auto* host = PlayerInfo::Instance())
        for (auto& m : motions_) host->stopTask(m);
    motions_.clear();
}

int Player_Body_Collider_Controller::level() {
    auto* u = UserFirstInfo::Instance();
    return u ? u->level : 1;
}

void Player_Body_Collider_Controller::say(const std::string& line) {
    if (line.empty()) return;
    if (auto* ui = LineSpeaker::Current())
        ui->PlayTuLinVoice(line, VoiceMode::WithFrame);  // with the reply frame
    else
        engine::Log::warning("Player_Body_Collider_Controller>>> no conversation screen to say: ", line);
}

// 0 shows the first child and hides the second, any other value does the reverse. A model with
// fewer than two children is left as it is, and the model itself is returned, not the rig.
GameObject* Player_Body_Collider_Controller::SwitchPiboStatus(int isHead) {
    GameObject* player = Utils::Instance()->GetNowPlayer();
    if (!player) return nullptr;
    if (player->childCount() > 1) {
        player->child(0)->setActive(isHead == 0);
        player->child(1)->setActive(isHead != 0);
    }
    return player;
}

// Despite the parameter's name, 0 selects the expression rig used for head reactions and any other
// value the body rig. Callers must expect null when no model is on show or it lacks that child.
GameObject* Player_Body_Collider_Controller::rig(int isHead) {
    GameObject* player = SwitchPibo(isHead);
    const size_t index = isHead == 0 ? 0 : 1;
    if (!player || player->childCount() <= index) {
        engine::Log::warning("Player_Body_Collider_Controller>>> no model on show to react");
        return nullptr;
    }
    return player->child(index);
}

void Player_Body_Collider_Controller::GetOverSceneObject(AdvInputType advIptType) {
    auto* wait = WaitInteractMgr::Instance();
    // Returns before activities are stopped or the idle wait is touched, so the game's own state
    // stays undisturbed.
    if (wait && wait->playingBall()) {
        // The ball game takes every touch while it runs.
        if (auto* game = wait->ballGame()) game->onTap();
        return;
    }
    // Stopped first: the idle wait is not armed while an activity runs.
    stopActivities();
    if (wait) wait->askToInvokeWaitInteract(kTouchRearmDelay);

    // NOTHING stands for a plain tap, not for an absent gesture.
    switch (advIptType) {
    case AdvInputType::NOTHING: onTap(); break;
    case AdvInputType::SHAKE: onShake(); break;
    case AdvInputType::CON_TAP: onConTap(); break;
    case AdvInputType::SWIPE_HORIZONTAL: onSwipeHori(); break;
    case AdvInputType::SWIPE_UP: onSwipeUp(); break;
    case AdvInputType::LONG_PRESS: onLongPress(); break;
    }
}

// The checks are independent, so several activities running at once are all stopped.
void Player_Body_Collider_Controller::stopActivities() {
    auto* wait = WaitInteractMgr::Instance();
    if (!wait) return;
    if (wait->exercising()) wait->stopExercise();
    if (wait->doingHomework()) wait->stopHomework();
    if (wait->readingBook()) wait->stopReadBook();
    if (wait->doingMagic()) wait->stopTheMagic();
}

void Player_Body_Collider_Controller::onTap() {
    GameObject* hit = Utils::Instance()->GetSceneObject3D();
    if (!hit) return;
    const std::string name = hit->name();
    // Tested before the other parts, so a collider name that contains "head" and another part
    // counts as the head.
    if (contains(name, "head")) {
        onHeadTap();
        return;
    }
    GameObject* body = rig(1);
    const char* part = bodyPart(name);
    if (!body || !part) return;
    // The rig's parent is the model, whose name carries the number that lineLevel reads.
    const int lv = lineLevel(body->parent()->name());
    if (lv == 0) return;  // this model has no body lines
    const int units = part[0] == 'B' ? 1 : part[0] == 'H' ? 2 : 3;
    int length = 0;
    // The key is built from level and part: a model with '7' as its second character has level 4,
    // and its hand adds 2, giving key 42. The call also fills length, which must happen before the
    // motion is chosen.
    say(AITalkSheets::Instance()->GetAITalkRandom(static_cast<AITalkKey>(lv * 10 + units), length));
    if (length == 0) return;
    // The motion number is drawn below length: with 3, a hand tap plays Hand0, Hand1 or Hand2.
    motions().BodySwitch(body, std::string(part) + std::to_string(pick(length)), {}, 1);
}

// Steps through a series held in count: the first tap greets, the second and third play a random
// mood, the fourth protests and resets to 0. Time is measured from the first tap, because
// countTime is not moved by the second and third.
void Player_Body_Collider_Controller::onHeadTap() {
    GameObject* head = rig(0);
    if (!head) return;
    auto emotion = [&](const std::string& motion) { track(motions().EmotionSwitch(head, motion, 0)); };
    const double now = engine::Engine::current().time();

    if (count == 0) {
        countTime = now;
        internalTime = 0;
        count = 1;
        if (pick(2) == 0) {
            emotion("blink-Idle1");
            say("我在呢");
        } else {
            emotion("happy-hello");
            say("你好啊!");
        }
        return;
    }
    if (count == 1 || count == 2) {
        internalTime = now - countTime;
        // A second or third tap that comes too late closes the series with its own reaction and is
        // used up by it; the tap after that greets again.
        if (internalTime >= kSeriesSeconds) {
            say("哎呀!");
            emotion("happy-happy3");
            count = 0;
            return;
        }
        ++count;
        const Mood& mood = kMoods[pick(4)];
        int length = 0;
        say(AITalkSheets::Instance()->GetAITalkRandom(mood.key, length));
        // The state number completes the name: a drawn 2 turns "angry-Angry" into "angry-Angry2".
        emotion(mood.motion + std::to_string(pick(length)));
        return;
    }
    // The fourth tap of a quick series.
    count = 0;
    internalTime = now - countTime;
    say("哎呀谁打我");
    // At level 1 the result is "sad-Sad1" every time; at other levels falling down has an even
    // chance.
    emotion(level() != 1 && pick(2) == 1 ? "sad-FallingDown" : "sad-Sad1");
    countTime = now;
}

void Player_Body_Collider_Controller::onShake() {
    GameObject* head = rig(0);
    // An explicit show time is passed here; the 0 used for most other reactions means the clip's
    // own length.
    if (head) track(motions().EmotionSwitch(head, "blink-DizzyIdle", kDizzySeconds));
    say(pick(2) == 0 ? "你想干什么呀，我快站不住了。" : "啊啊啊~要晕要晕~快停下来！");
}

// Only the head and hands react; a foot, like the body, gets neither motion nor line. The
// handshake line is spoken even when no rig could be fetched.
void Player_Body_Collider_Controller::onLongPress() {
    GameObject* hit = Utils::Instance()->GetSceneObject3D();
    if (!hit) return;
    const std::string name = hit->name();
    engine::Log::log("onLongPress>>>obj.name=", name);
    if (contains(name, "head")) {
        if (GameObject* head = rig(0)) track(motions().EmotionSwitch(head, "blink-DizzyIdle", kDizzySeconds));
        say(pick(2) == 0 ? "你想干什么呀，我快站不住了。" : "哎呀，别闹啦，我会晕的");
    } else if (contains(name, "body")) {
        // Holding the body does nothing.
    } else if (contains(name, "hand")) {
        if (GameObject* body = rig(1)) motions().BodySwitch(body, "ShakingHands", {}, 1);
        say("握握手，我们就是好朋友");
    }
}

// Level 1 answers on the expression rig, other levels on the body rig. The line is spoken in both
// cases, even without a model.
void Player_Body_Collider_Controller::onSwipeHori() {
    if (level() == 1) {
        if (GameObject* head = rig(0)) track(motions().EmotionSwitch(head, "blink-Idle3", 0));
    } else if (GameObject* body = rig(1)) {
        // The tackle runs for its clip's length, while the sweep fall uses the overload with a
        // fixed duration, here 5 seconds.
        if (pick(2) == 0)
            motions().BodySwitch(body, "SoccerTackle", {}, 1);
        else
            motions().BodySwitch(body, kSweepFallSeconds, "SweepFall", 1);
    }
    static const char* kLines[] = {"哎吆，干什么", "玩呢么", "好玩么"};
    say(kLines[pick(3)]);
}

void Player_Body_Collider_Controller::onSwipeUp() {
    if (level() == 1) {
        if (GameObject* head = rig(0)) track(motions().EmotionSwitch(head, "happy-hello", 0));
    } else if (GameObject* body = rig(1)) {
        // The three names match pick(3) below; a new kick needs both changed.
        static const char* kKicks[] = {"Jump", "FlyingKick", "InsideCrescentKick"};
        motions().BodySwitch(body, kKicks[pick(3)], {}, 1);
    }
    static const char* kLines[] = {"哎呀，干什么", "玩呢么", "好玩么"};
    say(kLines[pick(3)]);
}

// The level is checked first, so an invalid level hides an invalid count. Level 1 with count 4
// gives "angry-Angry1", level 3 with the same count "angry-Angry2".
std::string Player_Body_Collider_Controller::getConTapAnim(int level, int count) {
    if (level < 1 || level > 5) return "angry-Angry2";
    if (count < 1 || count > 8) return "blink-Angry1";
    return level == 1 ? kConTapLevel1[count - 1] : kConTapLevel2to5[count - 1];
}

void Player_Body_Collider_Controller::onConTap() {
    // Stays 0 when the gesture manager or its tap controller is missing; the reaction then uses
    // the fallback motion for an invalid count and says nothing.
    int c = 0;
    if (auto* gestures = GesturesMgr::Instance())
        if (auto* ctrl = engine::alive(gestures->conTapCtrl)) c = ctrl->Count();
    const int lv = level();

    if (c > kTapDownAfter) {
        // Teased too often: Pibo falls down and stays down until the child awakens it, once.
        if (fallen_) return;
        // Set before anything else so that further triple taps return above, without emptying hp
        // or starting the fall again; onAwaken clears it.
        fallen_ = true;
        if (auto* info = PlayerInfo::Instance()) info->actPointV2("hp", 0);
        if (auto* wait = WaitInteractMgr::Instance()) {
            wait->askToSetBlock(true);
            // Needed because GetOverSceneObject has just armed the idle wait for this same touch.
            wait->cancelWaitInteractFun();
        }
        playFallDownAnim(kFallDownTalk);
        return;
    }
    if (GameObject* head = rig(0)) {
        auto* exp = ExpObjMgr::Instance();
        track(motions().EmotionSwitch(head, exp ? exp->getExpObj(lv) : nullptr, getConTapAnim(lv, c), 0));
    }
    // Counts above kTapDownAfter have already returned, so the index stays within the eight lines
    // as long as that limit is no higher than 8.
    if (c >= 1) say(kConTapLines[c - 1]);
    rotClearToZeroOnConTap();
}

void Player_Body_Collider_Controller::playFallDownAnim(const std::string& talk) {
    GameObject* head = rig(0);
    GameObject* normal = head && head->childCount() > 0 ? head->child(0) : nullptr;
    // A reaction still playing would end on an idle pose and stand Pibo up while it should lie.
    stopTrackedMotions();
    // Starts the state at its beginning, normalized time 0; the callback below replays it at 1,
    // its end.
    if (auto* anim = normal ? normal->getComponent<engine::Animator>() : nullptr) anim->play("SweepFall", 0, 0.0f);
    say(talk);

    std::weak_ptr<GameObject> normalRef = engine::weakRef(normal);
    auto& tw = engine::tweens();
    auto seq = tw.sequence();
    if (normal) seq.setTarget(normalRef);
    // The callback goes through Instance() and a weak reference, so it holds no pointer to this
    // object or the model. The popup is shown even when the model has gone, since it is the way
    // out of the fallen state.
    seq.appendInterval(kLyingSeconds).appendCallback([normalRef] {
        Instance()->showAwakening();
        if (GameObject* n = engine::alive(normalRef))
            if (auto* anim = n->getComponent<engine::Animator>()) anim->play("SweepFall", 0, 1.0f);  // stays lying
    });
    rotClearToZeroOnConTap();
}

void Player_Body_Collider_Controller::showAwakening() {
    auto* popup = AwakeningCtrl::Instance();
    if (!popup) {
        engine::Log::error("playFallDownAnim>>> no AwakeningCtrl in the scene: Pibo cannot be woken");
        return;
    }
    // The earlier listener goes first, so showing the popup again does not make one awakening run
    // onAwaken twice.
    popup->Remove_OnComplete(awakenListener_);
    awakenListener_ = popup->OnComplete([] { Instance()->onAwaken(); });
    popup->show();
}

// Straightens at most the first two children of the expression rig; a rig with fewer is handled by
// the loop bound.
void Player_Body_Collider_Controller::rotClearToZeroOnConTap() {
    GameObject* head = rig(0);
    if (!head) return;
    for (size_t i = 0; i < head->childCount() && i < 2; ++i) head->child(i)->transform.localEulerAngles = {};
}

// Reverses the fall: it clears the listener and fallen_, refills hp to 100, and unblocks the idle
// wait before arming it, as the block was set in onConTap. Once fallen_ is false, a new series of
// triple taps can make the character fall again.
void Player_Body_Collider_Controller::onAwaken() {
    engine::Log::log("onAwaken>>>>>");
    if (auto* popup = AwakeningCtrl::Instance()) popup->Remove_OnComplete(awakenListener_);
    awakenListener_ = 0;
    fallen_ = false;
    if (auto* info = PlayerInfo::Instance()) info->actPointV2("hp", 100);
    if (auto* wait = WaitInteractMgr::Instance()) {
        wait->askToSetBlock(false);
        wait->askToInvokeWaitInteract(kAwakenRearmDelay);
    }
    if (GameObject* head = rig(0)) {
        auto* exp = ExpObjMgr::Instance();
        track(motions().EmotionSwitch(head, exp ? exp->getExpObj(level()) : nullptr, "blink-KipUp", 0));
    }
    say("好的，我原谅你了，知错就改就是好孩子，我们以后还是好朋友哦");
    rotClearToZeroOnConTap();
}

}  // namespace pibo
