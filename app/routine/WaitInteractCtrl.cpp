/*
 * Keeps Pibo busy while the child is idle: after a random pause it posts to the backend and turns
 * the reply's type and condition into a spoken line, a timed activity, a story, a game or a magic
 * show. A request made for a named condition takes its reply through WaitInteractMgr, while the
 * timer's own reply goes straight to dispatch. The timer fires once, so the loop goes on by asking
 * the manager again through rearm: after a spoken line at once, after a timed activity from its
 * completion callback. level selects the model and is refreshed before a new request.
 */
#include "app/routine/WaitInteractCtrl.h"

#include "app/frame/AppConfig.h"
#include "app/frame/BackendApi.h"
#include "app/frame/ChildRecord.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/SoDataManager.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/DoHomeworkCtrl.h"
#include "app/routine/DoMagicMgr.h"
#include "app/routine/ListenStoryCtrl.h"
#include "app/routine/PsychQueCtrl.h"
#include "app/routine/ReadBookCtrl.h"
#include "app/routine/ReceiveBallGame.h"
#include "app/routine/SetupBgByTimeCtrl.h"
#include "app/routine/SwitchBGController.h"
#include "app/routine/TakeExerciseCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "app/routine/WebGameCtrl.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {

const char* kReqTimer = "reqData";

// Accepts numbers as well as strings, so an id sent as 7 or as "7" reads the same. A missing key,
// null, boolean or nested value gives an empty string.
std::string textOf(const Json& j, const char* key) {
    if (!j.is_object()) return {};
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

// An integer from a number or a decimal text; `def` otherwise.
long long integerOf(const Json& j, const char* key, long long def) {
    if (!j.is_object()) return def;
    auto it = j.find(key);
    if (it == j.end()) return def;
    // A number with a fraction part, even 5.0, is not an integer here and falls through to the
    // default.
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_string()) {
        const std::string s = it->get<std::string>();
        char* end = nullptr;
        long long v = std::strtoll(s.c_str(), &end, 10);
        // The whole string must be consumed: "12" gives 12, while "12a" and an empty string give
        // the default.
        if (!s.empty() && end && *end == '\0') return v;
    }
    return def;
}

std::string loginToken() { return ChildRecord::TokenOrGlobal(); }

}  // namespace

void WaitInteractCtrl::serialize(engine::FieldBinder& b) {
    b("psychQueCtrl", psychQueCtrl)("webGameCtrl", webGameCtrl);
}

void WaitInteractCtrl::waitInteract() {
    // Without UserFirstInfo the previous level stays in use.
    if (auto* first = UserFirstInfo::Instance()) level = first->level;
    model();
    // Cancelling first keeps a single request timer pending, however often this is called.
    cancelReqData();
    // Both bounds are included, so the pause is 7, 8 or 9 seconds.
    lastDelay_ = std::uniform_int_distribution<int>(7, 9)(rng_);
    invoke(kReqTimer, lastDelay_, [this] { reqData(); });
}

// Looked up each time: after a level-up another model is the visible one.
engine::GameObject* WaitInteractCtrl::model() {
    auto* models = engine::Engine::current().scenes().find("player1-5");
    auto* m = models && level >= 1 ? models->child(size_t(level - 1)) : nullptr;
    if (m) curPlr = m->weak();
    return m;
}

void WaitInteractCtrl::reqData() { startTask(reqDataIE()); }

// Stops only the waiting timer; a request already sent still runs to its end and acts on its
// reply.
void WaitInteractCtrl::cancelReqData() { cancelInvoke(kReqTimer); }

engine::FrameTask WaitInteractCtrl::reqDataIE() {
    auto req = BackendApi::PostWithToken(SoDataManager::Url(NewUrlKey::WaitInteract), loginToken());
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        engine::Log::error("WaitInteract>>> ", req->error());
        co_return;
    }
    engine::Log::log("WaitInteract接口返回:", req->text());
    Json reply = engine::parseJsonOrDiscarded(req->text());
    // The code may arrive as a number or as text; a missing one reads as -1 and is turned away
    // with the other codes.
    if (!reply.is_object() || integerOf(reply, "code", -1) != 200) co_return;
    const Json data = reply.contains("data") && reply["data"].is_object() ? reply["data"] : Json::object();
    // A missing type becomes -1, which dispatch does not know, so nothing is started for it.
    const long long type = integerOf(data, "type", -1);
    engine::Log::log("waitInteract req success type=", type);
    dispatch(int(type), data.contains("details") ? data["details"] : Json::object(), true);

    // The reply's time is used only from level 4 on and while the time-of-day background is
    // selected. It sits beside type in data, not in details, and is applied after the interaction
    // has been started.
    if (level >= 4 && SwitchBGController::Instance()->index_ == SwitchBGController::kTimeOfDayIndex) {
        const long long time = integerOf(data, "time", -1);
        if (time < 0)
            engine::Log::error("WaitInteract>>> no time in the reply for the time-of-day sky");
        else if (auto* sky = SetupBgByTimeCtrl::Instance())
            sky->setup(time);
        else
            engine::Log::error("WaitInteract>>> no SetupBgByTimeCtrl in the scene");
    }
}

void WaitInteractCtrl::requestInteract(const std::string& condition) {
    // Asked for at any time, so the level is read now rather than when the timer last fired.
    if (auto* first = UserFirstInfo::Instance()) level = first->level;
    model();
    startTask(getInteractIE(condition));
}

// The condition is taken by value so that the coroutine owns its copy; the caller's reference may
// be gone when the body runs or resumes.
engine::FrameTask WaitInteractCtrl::getInteractIE(std::string condition) {
    auto req =
        BackendApi::PostWithToken(SoDataManager::Url(NewUrlKey::GetInteract), loginToken(), {{"condition", condition}});
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        engine::Log::error("getInteract>>> ", req->error());
        co_return;
    }
    engine::Log::log("getInteract接口返回:", req->text());
    Json reply = engine::parseJsonOrDiscarded(req->text());
    if (!reply.is_object() || integerOf(reply, "code", -1) != 200) co_return;
    // The reply goes to the manager rather than directly to dispatch, and without a manager it is
    // dropped.
    if (auto* mgr = WaitInteractMgr::Instance()) mgr->interact(reply);
}

// Does not check the reply's code; getInteractIE has done so before handing it on. Missing data
// becomes an empty object, which leads to type -1 and no action.
void WaitInteractCtrl::interact(const Json& reply) {
    const Json data =
        reply.is_object() && reply.contains("data") && reply["data"].is_object() ? reply["data"] : Json::object();
    const long long type = integerOf(data, "type", -1);
    engine::Log::log("interact type=", type);
    dispatch(int(type), data.contains("details") ? data["details"] : Json::object(), false);
}

// True means that the type has a handler, not that something was started: a handler may still
// ignore an unknown condition.
bool WaitInteractCtrl::dispatch(int type, const Json& details, bool idleRequest) {
    switch (type) {
    case 0: onMentalWarning(details); return true;
    case 1: onSpecificTime(details); return true;
    case 2: onStoryMode(details); return true;
    case 3: onRandomCorpus(details); return true;
    case 4: onMiniGame(details); return true;
    case 5:
        // The voice conversation never starts a magic show this way.
        if (!idleRequest) return false;
        onDoMagic();
        return true;
    default: return false;
    }
}

void WaitInteractCtrl::onMentalWarning(const Json& details) {
    const std::string condition = textOf(details, "condition");
    if (condition == "0_1") {
        sayLine(details);
    } else if (condition == "0_2") {
        // The question page is opened on Android only. Elsewhere the loop is re-armed at once,
        // because nothing else here would continue it.
        if (!AppConfig::Instance()->isAndroid()) {
            engine::Log::log("windows hit psychQue, do not execute psychQue, continue call waitinteract-_-");
            rearm(0);
            return;
        }
        auto* o = engine::alive(psychQueCtrl);
        auto* q = o ? o->getComponent<PsychQueCtrl>() : nullptr;
        if (!q) {
            engine::Log::error("WaitInteractCtrl>>> no PsychQueCtrl in the scene");
            rearm(0);
            return;
        }
        // The reply's text serves as the page address, and it must already contain a query, since
        // the token is appended with an ampersand.
        q->work(textOf(details, "text") + "&token=" + loginToken(), textOf(details, "qid"));
    }
}

// Conditions 1_1 to 1_3 pick exercise, homework and reading; 1_4 is just a line to say. The
// activities re-arm the loop when they complete, not when they start, so no idle request is made
// from here in the meantime.
void WaitInteractCtrl::onSpecificTime(const Json& details) {
    const std::string condition = textOf(details, "condition");
    auto* mgr = WaitInteractMgr::Instance();
    TimedActivityCtrl* activity = nullptr;
    if (mgr && condition == "1_1")
        activity = engine::alive(mgr->takeExerciseCtrl);
    else if (mgr && condition == "1_2")
        activity = engine::alive(mgr->doHomeworkCtrl);
    else if (mgr && condition == "1_3")
        activity = engine::alive(mgr->readBookCtrl);
    else if (condition == "1_4") {
        sayLine(details);
        return;
    } else {
        return;
    }
    if (!activity) {
        engine::Log::error("onSpecificTime>>> no activity in the scene for ", condition);
        return;
    }
    // act overwrites the task handle and callback, so a running activity has to be stopped first
    // or its old task could no longer be reached. Stopping does not call the old callback, so the
    // loop is not re-armed twice.
    if (activity->running()) activity->doStop();
    // The activity may finish after this component has been destroyed; the weak reference turns
    // the callback into a no-op then.
    std::weak_ptr<engine::Component> self = weak();
    activity->act(level, textOf(details, "text"), [self] {
        if (auto* me = engine::alive(self)) static_cast<WaitInteractCtrl*>(me)->rearm(0);
    });
}

void WaitInteractCtrl::onStoryMode(const Json& details) {
    std::string url;
    // Only the first entry of the list is played. If the list is missing, empty or starts with
    // something other than a string, the story controller is run with an empty address.
    if (auto it = details.find("story"); it != details.end() && it->is_array() && !it->empty() && (*it)[0].is_string())
        url = (*it)[0].get<std::string>();
    engine::Log::log("onStoryMode url>>>>>", url);
    auto* mgr = WaitInteractMgr::Instance();
    auto* story = mgr ? engine::alive(mgr->listenStoryCtrl) : nullptr;
    if (!story) {
        engine::Log::error("onStoryMode>>> no ListenStoryCtrl in the scene");
        return;
    }
    story->run(url);
}

void WaitInteractCtrl::onRandomCorpus(const Json& details) {
    const std::string condition = textOf(details, "condition");
    // The three conditions are treated alike; others leave the loop un-armed here.
    if (condition == "3_1" || condition == "3_2" || condition == "3_3") sayLine(details);
}

void WaitInteractCtrl::onMiniGame(const Json& details) {
    const std::string condition = textOf(details, "condition");
    if (condition == "4_1") {
        auto* mgr = WaitInteractMgr::Instance();
        if (auto* game = mgr ? mgr->ballGame() : nullptr) {
            game->work();
        } else {
            // Without the game the loop would stop for good.
            engine::Log::error("onMiniGame>>> no ReceiveBallGame in the scene");
            rearm(0);
        }
    } else if (condition == "4_2" || condition == "4_3") {
        // Web games follow the same rule as the question page: off Android they are skipped and
        // the loop goes on.
        if (!AppConfig::Instance()->isAndroid()) {
            engine::Log::log("windows hit webgame, do not execute webgame, continue call waitinteract-_-");
            rearm(0);
            return;
        }
        auto* o = engine::alive(webGameCtrl);
        auto* g = o ? o->getComponent<WebGameCtrl>() : nullptr;
        if (!g) {
            engine::Log::error("WaitInteractCtrl>>> no WebGameCtrl in the scene");
            rearm(0);
            return;
        }
        g->work(details);
    }
}

void WaitInteractCtrl::onDoMagic() {
    auto* magic = DoMagicMgr::Instance();
    // running() is read right after work(), so a show has to report itself as running by the time
    // work() returns.
    if (magic) magic->work();
    // A level with no trick (the custom-school model) starts nothing, and nothing would re-arm.
    if (!magic || !magic->running()) {
        engine::Log::log("onDoMagic>>> no magic show for level ", level, "; idle interaction goes on");
        rearm(0);
    }
}

void WaitInteractCtrl::sayLine(const Json& details) {
    const std::string text = textOf(details, "text");
    if (auto* ui = LineSpeaker::Current())
        ui->PlayTuLinVoice(text, VoiceMode::WithFrame);
    else
        engine::Log::error("WaitInteractCtrl>>> no AIUIManager in the scene to say: ", text);
    // The movement and the re-arming do not depend on the speaker, so a scene without one still
    // keeps the idle loop alive.
    corpusMovement();
    rearm(3);
}

// Picks a motion by level to go with a spoken line. Level 1 plays an expression on the first
// child; levels 2 to 5 play a body clip on the second.
void WaitInteractCtrl::corpusMovement() {
    auto* plr = model();
    if (!plr) {
        engine::Log::error("WaitInteractCtrl>>> no model of level ", level);
        return;
    }
    auto* emotions = EmotionPlayer::Current();
    if (level == 1) {
        emotions->EmotionSwitch(plr->child(0), "happy-hello", 0);
        return;
    }
    std::string clip;
    // Levels 4 and 5 keep these 3 seconds, while 2 and 3 set 6.
    float seconds = 3;
    switch (level) {
    case 2: clip = "Body1", seconds = 6; break;
    case 3: clip = "Hand3", seconds = 6; break;
    case 4: clip = "Hand2"; break;
    // Draws 0 or 1 with equal chance, so the two clips alternate at random.
    case 5: clip = std::uniform_int_distribution<int>(0, 1)(rng_) ? "Angry2" : "Angry1"; break;
    // Other levels, such as the custom model's 6, speak without moving.
    default: return;
    }
    auto* head = plr->child(0);
    auto* body = plr->child(1);
    if (!body) return;
    // The two rigs are alternatives, so the head is hidden while the body plays. The body is
    // activated before its clip is requested.
    body->setActive(true);
    if (head) head->setActive(false);
    emotions->BodySwitch(body, seconds, clip);
}

// Passes through the manager instead of calling waitInteract directly, so it decides when the next
// round begins.
void WaitInteractCtrl::rearm(int delay) {
    if (auto* mgr = WaitInteractMgr::Instance())
        mgr->askToInvokeWaitInteract(delay);
    else
        engine::Log::error("WaitInteractCtrl>>> no WaitInteractMgr in the scene");
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::WaitInteractCtrl)
