/*
 * Polls the backend for the seconds left today and turns the answer into a two-state switch,
 * reached or not. The timers set going in start and after an answer both lead to askTimeLeft,
 * whose coroutine calls reach for zero and lift for other numbers. Both act on the change of
 * state, so repeated answers do not repeat the good night or restart idle interaction. Other code
 * asks refuse before starting something the limit forbids.
 */
#include "app/routine/TimeLimitCtrl.h"

#include "app/conversation/BaiduWakeUp.h"
#include "app/frame/BackendApi.h"
#include "app/frame/ChildRecord.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/PopupManager.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/task/FrameTask.h"
#include "engine/ui/Toggle.h"

namespace pibo {
namespace {
const char* const kTimer = "AskTimeLeft";
const char* const kSoonTimer = "AskTimeLeftSoon";
}  // namespace

// Questions go out about 5, 185, 365 seconds after the start, and so on.
void TimeLimitCtrl::start() {
    invokeRepeating(kTimer, kFirstAskAfterSeconds, kAskEverySeconds, [this] { askTimeLeft(); });
}

void TimeLimitCtrl::askTimeLeft() { startTask(AskTimeLeftIE()); }

engine::FrameTask TimeLimitCtrl::AskTimeLeftIE() {
    const std::string token = ChildRecord::TokenOrGlobal();
    // Without a token there is no child to ask about, so this round is skipped and reached keeps
    // its value.
    if (token.empty()) co_return;
    auto req = BackendApi::PostWithToken(BackendApi::MainHostUrl(kPath), token);
    co_await engine::waitFor(req);
    BackendReply reply = BackendReply::parse(req->text());
    if (!reply.ok() || !reply.data.is_object() || !reply.data["leftSeconds"].is_number_integer()) {
        engine::Log::warning("TimeLeft>>> no answer", req->succeeded() ? "" : " (" + req->error() + ")",
                             "; the child plays on as before");
        co_return;
    }
    const long long left = reply.data["leftSeconds"].get<long long>();
    if (left == 0) {
        reach();
        co_return;
    }
    // A negative number also lifts the limit, but schedules no early question. With 100 seconds
    // left, the extra question comes after 101.
    lift();
    // The end falls before the next regular question: ask again just after it.
    if (left > 0 && double(left) < kAskEverySeconds) invoke(kSoonTimer, double(left) + 1, [this] { askTimeLeft(); });
}

void TimeLimitCtrl::reach() {
    // While the time stays used up, each later zero only repeats the notice.
    if (reached) {
        if (auto* pm = PopupManager::Instance()) pm->ToastMsg(kNotice);
        return;
    }
    reached = true;
    engine::Log::log("TimeLeft>>> the day's time is used up");
    if (auto* voice = BaiduWakeUp::Instance(); voice && voice->isOpen()) {
        voice->SwitchBaiduStatus();
        // The voice has already been switched above, so the toggle is only brought into line
        // without calling its listeners.
        if (engine::GameObject* t = engine::Engine::current().scenes().find(BaiduWakeUp::kToggle))
            if (auto* toggle = t->getComponent<engine::Toggle>()) toggle->setIsOnWithoutNotify(false);
    }
    if (auto* wi = WaitInteractMgr::Instance()) wi->cancelWaitInteractFun();
    if (auto* speaker = LineSpeaker::Current()) speaker->PlayTuLinVoice(kGoodNight, VoiceMode::WithFrame);
    if (auto* pm = PopupManager::Instance()) pm->ToastMsg(kNotice);
}

void TimeLimitCtrl::lift() {
    // Called for each non-zero answer; the guard restarts idle interaction only when the limit had
    // really been in force.
    if (!reached) return;
    reached = false;
    engine::Log::log("TimeLeft>>> time again");
    if (auto* wi = WaitInteractMgr::Instance()) wi->askToInvokeWaitInteract(0);
}

bool TimeLimitCtrl::refuse() {
    if (!reached) return false;
    if (auto* pm = PopupManager::Instance()) pm->ToastMsg(kNotice);
    return true;
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::TimeLimitCtrl)
