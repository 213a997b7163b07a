/*
 * Runs the frame around a magic trick and gives the tricks their tools for props, timeline, sound
 * and rigs. work() prepares the screen and calls effect(), which builds props and queues steps on
 * `seq`; the last step calls finish(), while doStop() cuts the show short. Both ways out go
 * through restore(), which differs only in whether idle interaction is armed again. Props are
 * tracked by weak reference in `props_`, so one that has destroyed itself is simply skipped.
 */
#include "app/routine/MagicTrick.h"

#include "app/character/ExpObjMgr.h"
#include "app/character/Utils.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/UIMgr.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/DoMagicMgr.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Text.h"

namespace pibo {

using engine::GameObject;

void MagicTrick::serialize(engine::FieldBinder& b) { b("container3D", container3D)("UI", UI)("timetable", timetable); }

// A missing or non-numeric time yields 0, so the step still runs, but at the very start of the
// timeline.
double MagicTrick::at(const char* step) const {
    if (timetable.is_object())
        if (auto it = timetable.find(step); it != timetable.end() && it->is_number()) return it->get<double>();
    engine::Log::error("MagicTrick>>> ", gameObject() ? gameObject()->name() : "?", " has no time for step ", step);
    return 0;
}

// The level is read before effect(), which picks hands and positions by it; without user info it
// is 1. `running` turns true only after effect() has returned.
void MagicTrick::work() {
    auto* first = UserFirstInfo::Instance();
    level = first ? first->level : 1;
    if (auto* hud = UIMgr::Instance()) hud->showUIForWaitInteract(false);
    GameObject* ui = engine::alive(UI);
    if (GameObject* s = ui ? ui->find("statedisplay") : nullptr) {
        s->setActive(true);
        if (GameObject* t = s->find("Text"))
            if (auto* label = t->getComponent<engine::Text>()) label->setText("魔术表演中");
    } else {
        engine::Log::error("MagicTrick>>> no statedisplay under the UI");
    }
    effect();
    running = true;
    if (auto* mgr = DoMagicMgr::Instance()) mgr->setupPopupMask(false);
}

void MagicTrick::finish() { restore(true); }

// The timeline goes first so that no further step fires, then the tweens of props that still
// exist. restore() spares the props that end themselves, so a second pass with `true` removes
// those too. onStopped() comes last, once the shared state is back.
void MagicTrick::doStop() {
    seq.kill();
    for (auto& p : props_)
        if (GameObject* o = engine::alive(p.obj)) engine::tweens().killTweensOf(o);
    restore(false);
    destroyProps(true);
    onStopped();
}

void MagicTrick::restore(bool rearm) {
    if (auto* hud = UIMgr::Instance()) hud->showUIForWaitInteract(true);
    GameObject* ui = engine::alive(UI);
    if (GameObject* s = ui ? ui->find("statedisplay") : nullptr) s->setActive(false);
    destroyProps(false);
    running = false;
    // Clip 0 replaces the trick's music; -1 leaves the volume as the trick had it.
    playMusic(0, keepsMusicVolume() ? -1 : MusicManeger::MUSIC_DEFAULT_VOLUME);
    if (rearm) {
        if (auto* wait = WaitInteractMgr::Instance())
            wait->askToInvokeWaitInteract(0);
        else
            engine::Log::error("MagicTrick>>> no WaitInteractMgr to go on after the show");
    }
    if (auto* mgr = DoMagicMgr::Instance()) mgr->setupPopupMask(true);
}

// Rebuilds the list with only the survivors. A bird kept after finish() stays listed, so a later
// doStop() can still remove it in mid-flight.
void MagicTrick::destroyProps(bool all) {
    std::vector<Prop> keep;
    for (auto& p : props_) {
        GameObject* o = engine::alive(p.obj);
        if (!o) continue;
        if (p.endsItself && !all) {
            keep.push_back(p);
            continue;
        }
        o->destroy();
    }
    props_ = std::move(keep);
}

// Returns null, after logging, when the parent or the template is missing, so callers must check.
// The pointer is not owning: `props_` only watches the object.
GameObject* MagicTrick::prop(const engine::Prefab& tpl, GameObject* parent, bool endsItself) {
    if (!parent) {
        engine::Log::error("MagicTrick>>> no place for a prop of ", gameObject()->name());
        return nullptr;
    }
    auto o = engine::instantiate(tpl, parent);
    if (!o) {
        engine::Log::error("MagicTrick>>> a prop template of ", gameObject()->name(), " is missing");
        return nullptr;
    }
    props_.push_back({o, endsItself});
    return o.get();
}

void MagicTrick::toContainer(GameObject* o) {
    GameObject* c = engine::alive(container3D);
    if (o && c)
        o->setParent(c, true);
    else if (!c)
        engine::Log::error("MagicTrick>>> no 3D container for the props");
}

// The direction is taken once, from the world rotation at the call, so set the angles first. An
// unrotated object at the origin with distance 3 ends at (0, 0, 3).
void MagicTrick::flyForward(GameObject* o, float distance, double seconds, bool destroyOnArrival) {
    if (!o) return;
    const engine::Vec3 forward = o->worldRotation() * engine::Vec3{0, 0, 1};
    std::weak_ptr<GameObject> ref = o->weak();
    auto t = engine::tweens().move(*o, o->worldPosition() + forward * distance, seconds);
    if (destroyOnArrival)
        t.onComplete([ref] {
            if (GameObject* b = engine::alive(ref)) b->destroy();
        });
}

// Call this before step(): steps queued earlier sit on the old timeline and die with it.
void MagicTrick::newSequence() {
    seq.kill();
    seq = engine::tweens().sequence();
    seq.setTarget(engine::weakRef(gameObject()));
}

// The time is looked up when the step is queued and counts from the start of the timeline, not
// from the step before. The weak check matters because the callbacks capture a raw `this`.
void MagicTrick::step(const char* name, std::function<void()> fn) {
    std::weak_ptr<engine::Component> self = weak();
    seq.insertCallback(at(name), [self, fn = std::move(fn)] {
        if (engine::alive(self)) fn();
    });
}

void MagicTrick::sound(int i, float volume) {
    if (auto* m = MusicManeger::Instance()) m->PlayOneShot(i, volume);
}

void MagicTrick::say(const std::string& line) {
    if (auto* ui = LineSpeaker::Current())
        ui->PlayTuLinVoice(line, VoiceMode::WithFrame);
    else
        engine::Log::error("MagicTrick>>> no AIUIManager to say: ", line);
}

void MagicTrick::playMusic(int clip, float volume) {
    auto* m = MusicManeger::Instance();
    if (!m) return;
    m->PlayMusicClip(clip);
    if (volume >= 0) m->ChangeMusicVolume(volume);
}

// Child 0 is the expression rig and child 1 the body rig. rig(1) therefore needs a model with at
// least two children and otherwise returns null.
GameObject* MagicTrick::rig(int isHead) {
    GameObject* plr = Utils::Instance()->SwitchPiboStatus(isHead);
    const size_t i = isHead == 0 ? 0 : 1;
    return plr && plr->childCount() > i ? plr->child(i) : nullptr;
}

void MagicTrick::bodyMotion(const std::string& motion) {
    if (GameObject* body = rig(1))
        EmotionPlayer::Current()->BodySwitch(body, motion);
    else
        engine::Log::error("MagicTrick>>> no body rig for ", motion);
}

GameObject* MagicTrick::rHand(int level) {
    auto* exp = ExpObjMgr::Instance();
    return exp ? exp->getRHandContent(level) : nullptr;
}

GameObject* MagicTrick::lHand(int level) {
    auto* exp = ExpObjMgr::Instance();
    return exp ? exp->getLHandContent(level) : nullptr;
}

GameObject* MagicTrick::head(int level) {
    auto* exp = ExpObjMgr::Instance();
    return exp ? exp->getHeadContent(level) : nullptr;
}

}  // namespace pibo
