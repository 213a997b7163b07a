/*
 * Keeps one delayed shot that starts an idle interaction, and answers for the activities that hold
 * it back. Arming passes the game state, the block flag, the running activities and the time limit
 * before it reaches the timer; when the shot comes, the activities are checked once more and
 * WaitInteractCtrl takes over. A reply from the voice conversation goes around the timer: running
 * activities are stopped first, then the same component gets the reply. The scene's components are
 * held weakly, so one that is gone counts as not running and stopping it does nothing.
 */
#include "app/routine/WaitInteractMgr.h"

#include "app/frame/GlobalConfig.h"
#include "app/routine/DoHomeworkCtrl.h"
#include "app/routine/DoMagicMgr.h"
#include "app/routine/ListenStoryCtrl.h"
#include "app/routine/PsychQueCtrl.h"
#include "app/routine/ReadBookCtrl.h"
#include "app/routine/ReceiveBallGame.h"
#include "app/routine/TakeExerciseCtrl.h"
#include "app/routine/TimeLimitCtrl.h"
#include "app/routine/WaitInteractCtrl.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {

// Runs during static initialization, before the component exists, so it hands over a way to look
// the instance up instead of a pointer.
const bool kIdleClock = IdleClock::Provide([]() -> IdleClock* { return WaitInteractMgr::Instance(); });
// The shot is armed and cancelled under this name, so both calls must use the same one.
const char* kTimer = "waitInteract";
}  // namespace

void WaitInteractMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("waitInteractCtrl", waitInteractCtrl)("psychQueCtrl", psychQueCtrl)("receiveBallGame", receiveBallGame);
    b("takeExerciseCtrl", takeExerciseCtrl)("doHomeworkCtrl", doHomeworkCtrl)("readBookCtrl", readBookCtrl)(
        "listenStoryCtrl", listenStoryCtrl);
}

bool WaitInteractMgr::exercising() const {
    auto* c = engine::alive(takeExerciseCtrl);
    return c && c->running();
}

void WaitInteractMgr::stopExercise() {
    if (auto* c = engine::alive(takeExerciseCtrl)) c->doStop();
}

bool WaitInteractMgr::doingHomework() const {
    auto* c = engine::alive(doHomeworkCtrl);
    return c && c->running();
}

void WaitInteractMgr::stopHomework() {
    if (auto* c = engine::alive(doHomeworkCtrl)) c->doStop();
}

bool WaitInteractMgr::readingBook() const {
    auto* c = engine::alive(readBookCtrl);
    return c && c->running();
}

void WaitInteractMgr::stopReadBook() {
    if (auto* c = engine::alive(readBookCtrl)) c->doStop();
}

bool WaitInteractMgr::listeningStory() const {
    auto* c = engine::alive(listenStoryCtrl);
    return c && c->running();
}

void WaitInteractMgr::stopListenStory() {
    if (auto* c = engine::alive(listenStoryCtrl)) c->doStopInAnyTime();
}

PsychQueCtrl* WaitInteractMgr::psychQue() const {
    auto* o = engine::alive(psychQueCtrl);
    return o ? o->getComponent<PsychQueCtrl>() : nullptr;
}

bool WaitInteractMgr::psychQueRunning() const {
    auto* q = psychQue();
    return q && q->running();
}

void WaitInteractMgr::stopPsychQue() {
    if (auto* q = psychQue()) q->doStop(false);
}

ReceiveBallGame* WaitInteractMgr::ballGame() const {
    auto* o = engine::alive(receiveBallGame);
    return o ? o->getComponent<ReceiveBallGame>() : nullptr;
}

bool WaitInteractMgr::playingBall() const {
    auto* game = ballGame();
    return game && game->running;
}

bool WaitInteractMgr::doingMagic() const {
    auto* magic = DoMagicMgr::Instance();
    return magic && magic->running();
}

// These five hold the timer back. The questionnaire and the ball game have queries of their own
// but do not count here.
bool WaitInteractMgr::activityRunning() const {
    return exercising() || doingHomework() || readingBook() || listeningStory() || doingMagic();
}

void WaitInteractMgr::stopTheMagic() {
    if (auto* magic = DoMagicMgr::Instance()) magic->doStop();
}

WaitInteractCtrl* WaitInteractMgr::ctrl() const {
    auto* o = engine::alive(waitInteractCtrl);
    return o ? o->getComponent<WaitInteractCtrl>() : nullptr;
}

void WaitInteractMgr::askToInvokeWaitInteract(int delay) {
    if (GlobalConfig::Instance()->gameState() == GameState::NORMAL) invokeWaitInteractFun(delay);
}

void WaitInteractMgr::invokeWaitInteractFun(int delay) {
    // Each activity re-arms when it ends, so an arming while one runs is not lost.
    if (block || activityRunning()) return;
    // Once the limit is reached no new shot is armed; one that is already pending is not dropped
    // here.
    if (auto* limit = TimeLimitCtrl::Instance(); limit && limit->reached) return;
    invoke(kTimer, delay, [this] { waitInteract(); });
}

// Two waits can be pending: the shot itself and, once it has fired, the seconds before
// WaitInteractCtrl sends its request. Cancelling only the first would still let that request go
// out.
void WaitInteractMgr::cancelWaitInteractFun() {
    cancelInvoke(kTimer);
    if (auto* c = ctrl()) c->cancelReqData();
}

// Setting the flag leaves a pending shot in place, and waitInteract does not look at it. To drop
// the shot as well, call cancelWaitInteractFun.
void WaitInteractMgr::askToSetBlock(bool b) {
    if (GlobalConfig::Instance()->gameState() == GameState::NORMAL) block = b;
}

void WaitInteractMgr::waitInteract() {
    if (activityRunning()) return;  // armed before the activity began
    if (auto* c = ctrl())
        c->waitInteract();
    else
        engine::Log::error("WaitInteractMgr>>> no WaitInteractCtrl in the scene");
}

void WaitInteractMgr::interact(const Json& reply) {
    // Comes before the dispatch, so the new interaction does not start on top of a running one.
    stopInAnyTime();
    if (auto* c = ctrl())
        c->interact(reply);
    else
        engine::Log::error("WaitInteractMgr>>> no WaitInteractCtrl in the scene");
}

void WaitInteractMgr::stopInAnyTime() {
    if (exercising()) stopExercise();
    if (doingHomework()) stopHomework();
    if (readingBook()) stopReadBook();
    if (psychQueRunning()) stopPsychQue();
    if (listeningStory()) stopListenStory();
    if (doingMagic()) stopTheMagic();
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::WaitInteractMgr)
ENGINE_HANDLER(pibo::WaitInteractMgr, askToInvokeWaitInteract)
