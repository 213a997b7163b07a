/*
 * Drives one timed activity from start to end for the subclasses, which supply the motions, texts
 * and scene restoring. act stores the level, line and callback, lets begin prepare the props, then
 * starts run as a task. It ends either by run calling complete or by doStop from outside; both
 * restore the scene and share endCommon, but only complete calls the callback. level must be set
 * before a rig is used, since each lookup goes through it.
 */
#include "app/routine/TimedActivityCtrl.h"

#include <algorithm>

#include "app/frame/EmotionPlayer.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/UIMgr.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/ui/Text.h"

namespace pibo {

void TimedActivityCtrl::serialize(engine::FieldBinder& b) { b("expObjs", expObjs)("UI", UI); }

// The sum is checked after adding, so the last step runs in full: steps of 30 give 30, 60, 90 and
// then 120, and the fourth returns true.
bool TimedActivityCtrl::addToBudget(double& sum, double stepSeconds) {
    sum += stepSeconds;
    return sum >= kBudgetSeconds;
}

// Only table rows are clamped; model() uses the level itself, so level 6 shows the sixth model
// with row 5's values.
int TimedActivityCtrl::row() const { return std::clamp(level, 1, 5); }

// Looked up each time: after a level-up another model is the visible one.
engine::GameObject* TimedActivityCtrl::model() {
    auto* models = engine::Engine::current().scenes().find("player1-5");
    // Levels count from 1 and children from 0: level 3 is child 2.
    auto* m = models && level >= 1 ? models->child(size_t(level - 1)) : nullptr;
    if (m)
        curPlr = m->weak();
    else
        engine::Log::error(typeName(), ">>> no model of level ", level);
    return m;
}

engine::GameObject* TimedActivityCtrl::expressionRig() {
    auto* m = model();
    return m ? m->child(0) : nullptr;
}

engine::GameObject* TimedActivityCtrl::bodyRig() {
    auto* m = model();
    return m ? m->child(1) : nullptr;
}

void TimedActivityCtrl::expression(const std::string& motion, float seconds) {
    // A level beyond the list, or a target that is gone, gives null, and the motion is still
    // requested.
    engine::GameObject* target =
        level >= 1 && size_t(level) <= expObjs.size() ? engine::alive(expObjs[size_t(level - 1)]) : nullptr;
    EmotionPlayer::Current()->EmotionSwitch(expressionRig(), target, motion, seconds);
}

void TimedActivityCtrl::body(const std::string& motion, float seconds) {
    EmotionPlayer::Current()->BodySwitch(bodyRig(), seconds, motion);
}

void TimedActivityCtrl::showBodyRig() {
    if (auto* head = expressionRig()) head->setActive(false);
    if (auto* b = bodyRig()) b->setActive(true);
}

void TimedActivityCtrl::showExpressionRig() {
    if (auto* head = expressionRig()) head->setActive(true);
    if (auto* b = bodyRig()) b->setActive(false);
}

void TimedActivityCtrl::setPiboPosition(engine::Vec3 p) {
    if (auto* m = model()) m->transform.localPosition = p;
}

void TimedActivityCtrl::setPiboEuler(engine::Vec3 e) {
    if (auto* m = model()) m->transform.localEulerAngles = e;
}

void TimedActivityCtrl::showStatus(bool on) {
    auto* ui = engine::alive(UI);
    auto* box = ui ? ui->find("statedisplay") : nullptr;
    if (!box) {
        engine::Log::error(typeName(), ">>> no statedisplay under its UI");
        return;
    }
    box->setActive(on);
    // The label is written only on showing, so it needs no clearing when hidden.
    if (!on) return;
    if (auto* t = box->find("Text"))
        if (auto* label = t->getComponent<engine::Text>()) label->setText(statusText());
}

void TimedActivityCtrl::act(int lv, std::string line, std::function<void()> done) {
    level = lv;
    text = std::move(line);
    onComplete = std::move(done);
    // Refreshes curPlr for the new level before begin and run, which may rely on it.
    model();
    begin();
    task_ = startTask(run());
    showStatus(true);
    if (auto* ui = UIMgr::Instance()) ui->showUIForWaitInteract(false);
    running_ = true;
    if (saysText()) {
        if (auto* ai = LineSpeaker::Current()) ai->PlayTuLinVoice(text, VoiceMode::WithFrame);
    }
}

void TimedActivityCtrl::endCommon() {
    showStatus(false);
    if (auto* ui = UIMgr::Instance()) ui->showUIForWaitInteract(true);
    running_ = false;
}

// Called from inside run, so the task is not stopped here; its handle is just dropped. Handle and
// running state are cleared before the callback, otherwise a restart from it would have its new
// handle wiped.
void TimedActivityCtrl::complete() {
    engine::Log::log(completionLine());
    restoreAfterCompletion();
    endCommon();
    task_ = {};
    if (onComplete) {
        auto done = onComplete;  // the callback may start this activity again
        done();
    }
}

void TimedActivityCtrl::doStop() {
    // The task is stopped first so that no further step of run can disturb the restored scene.
    stopTask(task_);
    task_ = {};
    restoreAfterStop();
    endCommon();
}

}  // namespace pibo
