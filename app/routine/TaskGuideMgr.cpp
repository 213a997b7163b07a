/*
 * Guides the player through two planned visits to learning centres and rewards them, then rewards
 * a limited number of free visits. run() picks the first task, askForFinishTask() receives the
 * visited centre, and a coroutine plays the matching celebration and starts the next task.
 * Progress lives in the shared TaskInfoExtra record rather than in this component, so
 * recoverTaskState() can rebuild the goal text from it. Most visuals are found by scene path or
 * held weakly and are skipped when absent.
 */
#include "app/routine/TaskGuideMgr.h"

#include <random>

#include "app/character/PlayerMoveController.h"
#include "app/frame/CameraManager.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/PromptMgr.h"
#include "app/routine/TaskInfoExtra.h"
#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/TweenWait.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace pibo {

using engine::GameObject;
using engine::Vec3;
using ETaskType = TaskInfoExtra::ETaskType;

// The order matters: indexOf() gives the position in this table, and that same index selects the
// final position, the final rotation and the free-visit counter. Reordering or adding a centre
// means changing all of them together.
const std::array<const char*, 5> TaskGuideMgr::TASKS = {"storyCenter", "courseCenter", "challengeCenter", "evaCenter",
                                                        "expCenter"};
// The order must match otherTaskClips, because startOtherTask() uses one index for both the centre
// and its voice clip.
const std::array<const char*, 3> TaskGuideMgr::OTHER_TASKS = {"storyCenter", "courseCenter", "evaCenter"};
const std::array<Vec3, 5> TaskGuideMgr::PLR_FIN_POS = {Vec3{-576.5f, -9.35f, -438.2f}, Vec3{228.68f, -9.35f, -330},
                                                       Vec3{-90.83f, -9.35f, -467.65f}, Vec3{-566.36f, -9.35f, -89},
                                                       Vec3{-347.17f, -9.35f, -238.91f}};
const std::array<Vec3, 5> TaskGuideMgr::PLR_FIN_RO = {Vec3{0, 178.774f, 0}, Vec3{0, 0, 0}, Vec3{0, -179.842f, 0},
                                                      Vec3{0, 0, 0}, Vec3{0, 0, 0}};

namespace {

const char* kEffectPath = "CharacterPrefab/Controller/CameraContorller/FollowCam_Main/Camera/";

// Caches the instance found by getActiveInst(). Being weak, the reference does not keep a
// destroyed component alive, and a new lookup follows once it has expired.
std::weak_ptr<TaskGuideMgr>& registered() {
    static std::weak_ptr<TaskGuideMgr> r;
    return r;
}

std::mt19937& rng() {
    static std::mt19937 r{std::random_device{}()};
    return r;
}

// Centres without a mark on the map, such as expCenter, give null, and playTaskIconAnim() then
// does nothing.
const char* markOf(const std::string& task) {
    if (task == "storyCenter") return "StoryMark";
    if (task == "courseCenter") return "LessonMark";
    if (task == "challengeCenter") return "ChallengeMark";
    if (task == "evaCenter") return "EvaMark";
    return nullptr;
}

void setActive(const std::weak_ptr<GameObject>& w, bool on) {
    if (auto* o = engine::alive(w)) o->setActive(on);
}

void fade(GameObject* o, float from, float to, double seconds) {
    auto* group = o ? o->getComponent<engine::CanvasGroup>() : nullptr;
    if (!group) return;
    group->setAlpha(from);
    engine::tweens().value(group, from, to, seconds, [](engine::CanvasGroup& g, float a) { g.setAlpha(a); });
}

// The stored health is parsed leniently; a missing player record or a value that is not a number
// counts as 0.
float playerHp() {
    auto* info = PlayerInfo::Instance();
    auto* data = info ? info->playerData() : nullptr;
    auto v = data ? engine::lenientNumber(engine::Json(data->hp)) : std::nullopt;
    return v ? static_cast<float>(*v) : 0;
}

// The coin and health rewards of a finished visit; each flag is set when the backend accepted it.
struct Rewards {
    // The flags are shared because the reply callbacks hold their own references. A reply may
    // arrive after the coroutine and its Rewards are gone, and it still writes to valid memory.
    std::shared_ptr<bool> coins = std::make_shared<bool>(false);
    std::shared_ptr<bool> health = std::make_shared<bool>(false);
};

// Coins are passed as the amount earned, but health as the new total: with 80 health and 7 points,
// 87 is sent. Without PlayerInfo both flags stay false, so no reward is announced.
Rewards requestRewards(int coins, int points) {
    Rewards r;
    auto* info = PlayerInfo::Instance();
    if (!info) return r;
    info->actPcoinV2(coins, 0, [flag = r.coins] { *flag = true; });
    info->actPointV2("hp", playerHp() + static_cast<float>(points), [flag = r.health] { *flag = true; });
    return r;
}

// Reads the flags at the moment of display. A reward whose callback has not run by then gets no
// prompt, even if it is accepted later.
void showRewards(const Rewards& r, const std::string& task, int coins, int points) {
    auto* prompts = PromptMgr::getInstance();
    if (!prompts) return;
    if (*r.coins) prompts->taskFin(TaskGuideMgr::getJMPCNName(task), coins);
    if (*r.health) prompts->getHP(static_cast<float>(points));
}

}  // namespace

// Uses the cached instance while it is alive, otherwise searches the scenes and caches the result.
// Returns null when no engine is running or no instance is found, so callers must check.
TaskGuideMgr* TaskGuideMgr::getActiveInst() {
    if (auto* p = engine::alive(registered())) return p;
    auto* eng = engine::Engine::currentOrNull();
    if (!eng) return nullptr;
    auto* found = eng->scenes().findObjectOfType<TaskGuideMgr>(true);
    if (found) registered() = std::static_pointer_cast<TaskGuideMgr>(found->shared_from_this());
    return found;
}

void TaskGuideMgr::serialize(engine::FieldBinder& b) {
    b("descBox", descBox)("desc", desc)("iconRun", iconRun)("iconFin", iconFin)("audioSource", audioSource);
    b("challengeTaskClip", challengeTaskClip)("otherTaskClips", otherTaskClips)("finMusic", finMusic);
    b("firework", firework)("finTaskClip", finTaskClip)("papaClip", papaClip);
}

void TaskGuideMgr::start() {
    auto& scenes = engine::Engine::current().scenes();
    jmpIconContainer = engine::weakRef(scenes.find("CharacterPrefab/Canvas/LitMap/MarkPos"));
    taskSign = engine::weakRef(scenes.find("CharacterPrefab/Canvas/LeftBox/Storage/InfoSign/task"));
    menuSign = engine::weakRef(scenes.find("CharacterPrefab/Canvas/LeftBox/RedSign"));
    updateTaskSign();
}

std::string TaskGuideMgr::getJMPCNName(const std::string& task) {
    if (task == "storyCenter") return "故事中心";
    if (task == "courseCenter") return "课程中心";
    if (task == "challengeCenter") return "挑战中心";
    if (task == "evaCenter") return "测评中心";
    if (task == "expCenter") return "体验中心";
    if (task == "arenaCenter") return "擂台中心";
    return "";
}

std::string TaskGuideMgr::getTaskDesc(const std::string& task) { return "前往[" + getJMPCNName(task) + "]"; }

// Returns -1 for a name outside TASKS, arenaCenter for example; callers must test this before
// indexing.
int TaskGuideMgr::indexOf(const std::string& task) {
    for (size_t i = 0; i < TASKS.size(); ++i)
        if (task == TASKS[i]) return static_cast<int>(i);
    return -1;
}

int TaskGuideMgr::randomBetween(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng()); }

void TaskGuideMgr::setGoal(const std::string& text) {
    if (auto* t = engine::alive(desc)) t->setText(text);
}

void TaskGuideMgr::playOnce(const std::shared_ptr<engine::AudioClip>& clip) {
    auto* src = engine::alive(audioSource);
    if (src && clip) src->playOneShot(clip);
}

void TaskGuideMgr::run() {
    // Two planned tasks per process: once both are done, only free visits earn anything.
    if (TaskInfoExtra::Instance()->finishedTaskCount > 1) {
        engine::Log::log("TaskGuideMgr run>>> both planned tasks are done");
        return;
    }
    // The first planned task starts one second later, with even odds between the challenge centre
    // and one of the others. The box is shown first because startTaskAnim() animates its children.
    invoke("run", 1, [this] {
        setActive(descBox, true);
        if (randomBetween(0, 1) == 0)
            startChallengeTask();
        else
            startOtherTask();
        startTaskAnim();
    });
}

void TaskGuideMgr::startChallengeTask() {
    TaskInfoExtra::Instance()->curTaskType = ETaskType::CHALLENGE;
    setGoal(getTaskDesc("challengeCenter"));
    playTaskIconAnim("challengeCenter", true);
    playOnce(challengeTaskClip);
}

void TaskGuideMgr::startOtherTask() {
    auto* rec = TaskInfoExtra::Instance();
    rec->curTaskType = ETaskType::OTHER;
    // Both bounds are inclusive, hence the minus one: three centres give an index from 0 to 2. If
    // there is no clip at that index, the task still starts, only without its voice line.
    const int i = randomBetween(0, static_cast<int>(OTHER_TASKS.size()) - 1);
    rec->curOtherTask = OTHER_TASKS[size_t(i)];
    setGoal(getTaskDesc(rec->curOtherTask));
    playTaskIconAnim(rec->curOtherTask, true);
    if (size_t(i) < otherTaskClips.size()) playOnce(otherTaskClips[size_t(i)]);
}

// Blinking needs the animator enabled, and it is disabled again when the task is done. Both
// branches restart the clip from time 0.
void TaskGuideMgr::playTaskIconAnim(const std::string& task, bool play) {
    const char* mark = markOf(task);
    auto* container = engine::alive(jmpIconContainer);
    if (!mark || !container) return;
    auto* obj = container->find(mark);
    auto* anim = obj ? obj->getComponent<engine::Animator>() : nullptr;
    if (!anim) return;
    if (play) {
        anim->setEnabled(true);
        anim->play("UIBlink", -1, 0);
    } else {
        anim->play("UIBlink", -1, 0);
        anim->setEnabled(false);
    }
}

// Decides what a finished visit is worth. With no planned task active it counts as a free visit;
// the expected centre completes the planned task. Any other centre earns nothing: the player is
// only placed in front of it, and the camera returns after two seconds. With storyCenter as the
// goal, a visit to evaCenter takes that last path.
void TaskGuideMgr::askForFinishTask(const std::string& task) {
    engine::Log::log("askForFinishTask>>>", task);
    auto* rec = TaskInfoExtra::Instance();
    std::string expected;
    if (rec->curTaskType == ETaskType::CHALLENGE)
        expected = "challengeCenter";
    else if (rec->curTaskType == ETaskType::OTHER)
        expected = rec->curOtherTask;
    else {
        startTask(finishFreeTask(task));
        return;
    }
    if (task == expected) {
        startTask(finishTask(task));
        return;
    }
    adjustPlayerPos(task);
    invoke("ChangeCamToCom", 2, [this] { ChangeCamToCom(); });
}

// Restores only the box and its text, without the voice line, the blinking mark or the one-second
// delay of a new task. In free mode there is no goal, so nothing is changed.
void TaskGuideMgr::recoverTaskState() {
    auto* rec = TaskInfoExtra::Instance();
    if (rec->curTaskType == ETaskType::CHALLENGE) {
        setActive(descBox, true);
        setGoal(getTaskDesc("challengeCenter"));
    } else if (rec->curTaskType == ETaskType::OTHER) {
        setActive(descBox, true);
        setGoal(getTaskDesc(rec->curOtherTask));
    }
}

// Both signs stay visible until the record reports every task finished. It is called at start and
// again after each planned task.
void TaskGuideMgr::updateTaskSign() {
    const bool all = TaskInfoExtra::Instance()->isAllFinish();
    setActive(taskSign, !all);
    setActive(menuSign, !all);
}

// Moves the controller to the centre at once, while the turns are animated. An unknown centre
// returns before the camera change, so the view stays as it was.
void TaskGuideMgr::adjustPlayerPos(const std::string& task) {
    const int i = indexOf(task);
    if (i < 0) return;
    auto& scenes = engine::Engine::current().scenes();
    if (auto* controller = scenes.find("CharacterPrefab/Controller")) {
        controller->transform.localPosition = PLR_FIN_POS[size_t(i)];
        engine::tweens().rotate(*controller, PLR_FIN_RO[size_t(i)], 1.0);
    }
    if (auto* mover = PlayerMoveController::Instance())
        if (auto* model = engine::alive(mover->NowPlayer)) engine::tweens().rotate(*model, {0, 180, 0}, 0.5);
    CameraManager::Instance()->ChangeCamToTaskFin();
}

GameObject* TaskGuideMgr::effectObj(const char* name) {
    return engine::Engine::current().scenes().find(std::string(kEffectPath) + name);
}

void TaskGuideMgr::setEffect(const char* name, bool on) {
    if (auto* o = effectObj(name)) o->setActive(on);
}

void TaskGuideMgr::adjustPlayer(const std::string& task) {
    if (!engine::alive(updateEffect)) updateEffect = engine::weakRef(effectObj("UpdateEffect"));
    if (auto* effect = engine::alive(updateEffect)) {
        effect->setActive(true);
        auto* inner = effect->find("UpdateEffect");
        // The particle system may sit on a child of the same name; if there is no such child, the
        // outer object is used.
        if (auto* ps = (inner ? inner : effect)->getComponent<engine::ParticleSystem>()) ps->play();
    }
    adjustPlayerPos(task);
}

void TaskGuideMgr::ChangeCamToCom() { CameraManager::Instance()->ChangeCamToCom(); }

// Plays the celebration of a planned task on a fixed timeline: progress, rewards and placement at
// 0 seconds, the banner at 2.5, the prompts and the finished icon at 6.5, and clean-up at 13.
// Progress is recorded before the first wait, so it stands even if the coroutine does not run to
// its end.
engine::FrameTask TaskGuideMgr::finishTask(std::string task) {
    engine::Log::log("finishTask>>>", task);
    auto* rec = TaskInfoExtra::Instance();
    // The kind is remembered now because the choice of the next task comes after all the waits.
    const ETaskType kind = rec->curTaskType;
    rec->finishedTaskCount += 1;
    rec->finish(task);
    const int d = randomBetween(6, 10);
    // The rewards are requested here and shown 6.5 seconds later, which gives the backend time to
    // answer. The same `d` is used for both, so the prompt matches the amount sent.
    const Rewards rewards = requestRewards(5, d);
    adjustPlayer(task);
    co_await engine::seconds(2.5);
    setActive(updateEffect, false);
    finTaskBannerAnim();
    co_await engine::seconds(4);
    setActive(iconRun, false);
    setActive(iconFin, true);
    finTaskAnim();
    showRewards(rewards, task, 5, d);
    playTaskIconAnim(task, false);
    updateTaskSign();
    co_await engine::seconds(6.5);
    setEffect("Firework_task_fin", false);
    setEffect("Confetti", false);
    ChangeCamToCom();
    rec = TaskInfoExtra::Instance();
    // After the first task the count is 1 and the other kind follows, so a challenge is succeeded
    // by a different centre and the reverse. After the second the count is 2: the box disappears
    // and the record switches to free visits.
    if (rec->finishedTaskCount > 1) {
        setActive(descBox, false);
        rec->curTaskType = ETaskType::FREE;
        co_return;
    }
    if (kind == ETaskType::CHALLENGE)
        startOtherTask();
    else
        startChallengeTask();
    setActive(iconRun, true);
    setActive(iconFin, false);
    startTaskAnim();
}

// Each centre pays for two free visits: counts 0 and 1 pass the check below, and from 2 on only
// the placement and camera are shown. The reward is smaller than for a planned task, 1 coin and 3
// to 5 health against 5 coins and 6 to 10. The timeline is the same, but no next task is started.
engine::FrameTask TaskGuideMgr::finishFreeTask(std::string task) {
    const int i = indexOf(task);
    if (i < 0) co_return;
    auto* rec = TaskInfoExtra::Instance();
    if (rec->freeTaskCount[size_t(i)] > 1) {
        adjustPlayerPos(task);
        co_await engine::seconds(2);
        ChangeCamToCom();
        co_return;
    }
    // Counted before the first wait, so a second visit reported during the celebration already
    // sees the new value.
    rec->freeTaskCount[size_t(i)] += 1;
    const int d = randomBetween(3, 5);
    const Rewards rewards = requestRewards(1, d);
    adjustPlayer(task);
    co_await engine::seconds(2.5);
    setActive(updateEffect, false);
    finTaskBannerAnim();
    co_await engine::seconds(4);
    showRewards(rewards, task, 1, d);
    co_await engine::seconds(6.5);
    setEffect("Firework_task_fin", false);
    setEffect("Confetti", false);
    ChangeCamToCom();
}

// Builds the banner as one sequence with times in seconds from its start: it grows in during the
// first second, sets off the fireworks at 1 and the confetti at 4, and shrinks from 6 to 7. The
// calling coroutines wait 10.5 seconds after this, so the banner is hidden before they switch the
// effects off.
void TaskGuideMgr::finTaskBannerAnim() {
    GameObject* banner = gameObject()->find("banner");
    if (!banner) return;
    banner->setActive(true);
    banner->transform.localScale = {0, 0, 0};
    auto* group = banner->getComponent<engine::CanvasGroup>();
    if (group) group->setAlpha(0);
    std::weak_ptr<GameObject> w = banner->weak();
    std::weak_ptr<Component> self = weak();
    // The callbacks run seconds later, when this component may be destroyed. They hold a weak
    // reference and look the component up again instead of capturing `this`.
    auto me = [self]() -> TaskGuideMgr* {
        auto s = self.lock();
        return s && !s->isDestroyed() ? static_cast<TaskGuideMgr*>(s.get()) : nullptr;
    };
    // The start alpha is read when the tween is built, which is the 0 set above, not when the
    // tween begins to play.
    auto fadeTo = [group](float to, double secs) {
        return engine::tweens().value(group, group ? group->alpha() : 0.0f, to, secs,
                                      [](engine::CanvasGroup& g, float a) { g.setAlpha(a); });
    };
    auto seq = engine::tweens().sequence();
    seq.append(engine::tweens().scale(*banner, 1, 1.0).setEase(engine::Ease::OutBack));
    if (group) seq.insert(0, fadeTo(1, 0.5));
    seq.insertCallback(0, [me] {
        if (auto* m = me()) m->playOnce(m->finMusic);
    });
    seq.insertCallback(1, [me] {
        if (auto* m = me()) {
            m->playOnce(m->finTaskClip);
            m->setEffect("Firework_task_fin", true);
            m->playOnce(m->firework);
        }
    });
    seq.insertCallback(4, [me] {
        if (auto* m = me()) {
            m->playOnce(m->papaClip);
            m->setEffect("Confetti", true);
        }
    });
    seq.insert(6, engine::tweens().scale(*banner, 0, 1.0));
    // The start value is given as 1 explicitly. While the sequence is being built the alpha is
    // still 0, so fadeTo() would fade from 0 to 0 here.
    if (group)
        seq.insert(
            6, engine::tweens().value(group, 1.0f, 0.0f, 1.0, [](engine::CanvasGroup& g, float a) { g.setAlpha(a); }));
    seq.insertCallback(7, [w] {
        if (auto* b = engine::alive(w)) b->setActive(false);
    });
}

void TaskGuideMgr::startTaskAnim() {
    auto* box = engine::alive(descBox);
    if (!box) return;
    GameObject* border = box->find("light_border");
    GameObject* light = box->find("light");
    if (!border) return;
    border->setActive(true);
    // The border starts enlarged, 2.5 times wide and 4 times high, so that taskAnimIE() can shrink
    // it to 1. The light is optional; an empty reference makes the coroutine end after the border.
    border->transform.localScale = {2.5f, 4, 0};
    startTask(taskAnimIE(border->weak(), light ? light->weak() : std::weak_ptr<GameObject>()));
}

// The border shrinks onto the box, then the light flashes once.
engine::FrameTask TaskGuideMgr::taskAnimIE(std::weak_ptr<GameObject> borderRef, std::weak_ptr<GameObject> lightRef) {
    if (!co_await engine::tweenDone(engine::tweens().scale(*engine::alive(borderRef), 1, 1.0))) co_return;
    setActive(borderRef, false);
    GameObject* light = engine::alive(lightRef);
    if (!light) co_return;
    light->setActive(true);
    if (auto* group = light->getComponent<engine::CanvasGroup>()) {
        auto flash =
            engine::tweens().value(group, 1.0f, 0.0f, 2.0, [](engine::CanvasGroup& g, float a) { g.setAlpha(a); });
        // A flash that does not report completion ends the coroutine here, without the final
        // hiding step.
        if (!co_await engine::tweenDone(flash)) co_return;
    }
    setActive(lightRef, false);
}

void TaskGuideMgr::finTaskAnim() {
    auto* box = engine::alive(descBox);
    GameObject* image = box ? box->find("light_bg/image") : nullptr;
    if (!image) return;
    // The image starts 292 units to the left, and slideInIE() moves it by the same 292, so it ends
    // at anchored x 0. The two numbers must be changed together.
    if (auto* rt = image->getComponent<engine::RectTransform>()) rt->setAnchoredPosition({-292, 0});
    auto* group = image->getComponent<engine::CanvasGroup>();
    if (group) group->setAlpha(0.9f);
    startTask(slideInIE(image->weak()));
}

// The image slides in, then fades.
engine::FrameTask TaskGuideMgr::slideInIE(std::weak_ptr<GameObject> imageRef) {
    GameObject* image = engine::alive(imageRef);
    // The target is the current local x plus 292, so the start offset must already be set. The
    // fade begins at the alpha of 0.9 given by finTaskAnim(), which avoids a jump in brightness,
    // and the image is looked up again because it may be gone after the slide.
    if (co_await engine::tweenDone(engine::tweens().moveLocalX(*image, image->transform.localPosition.x + 292, 0.5)))
        fade(engine::alive(imageRef), 0.9f, 0, 1.0);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::TaskGuideMgr)
ENGINE_HANDLER(pibo::TaskGuideMgr, run)
