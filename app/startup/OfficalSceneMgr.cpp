/*
 * Brings the main scene to life along two tracks. A coroutine calls the managers' Init methods in
 * a fixed order, one frame after start(), and skips with a logged error the scene managers it
 * cannot find. Next to it runs a callback chain: PlayerInfo's record leads to ExpTimeMgr, then to
 * the login record, then to the greeting, and last to UserFirstInfo. The coroutine never waits for
 * the chain, so no Init after PlayerInfo's may count on the child's data being there. If a manager
 * that carries the chain is absent, the later stages are not reached from here.
 */
#include "app/startup/OfficalSceneMgr.h"

#include "app/character/AITalkSheets.h"
#include "app/character/PiboMatMgr.h"
#include "app/character/ShakePhoneMgr.h"
#include "app/character/TouchManager.h"
#include "app/conversation/AIUIManager.h"
#include "app/conversation/AndroidMcroPhoneMgr.h"
#include "app/conversation/BaiduWakeUp.h"
#include "app/conversation/YiyanUIMgr.h"
#include "app/conversation/YoudaoTtsManager.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "app/frame/UIMgr.h"
#include "app/frame/UIPositionData.h"
#include "app/growth/ExpTimeMgr.h"
#include "app/growth/GroupUIManager.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/SignInFrequency.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/SwitchBGMgr.h"
#include "app/routine/Visualizer.h"
#include "app/startup/ReturnToApp.h"
#include "app/startup/SettingManager.h"
#include "engine/audio/AudioSpectrumAnalyzer.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {
constexpr float kShakeSensitivity = 0.7f;

// Looks the singleton up at the moment of the call and logs when there is none. Callers test the
// result, so a missing manager costs its own step and the coroutine goes on to the next.
template <class T>
T* need(const char* name) {
    T* t = T::Instance();
    if (!t) engine::Log::error("InitIE>>> ", name, " is not in the scene");
    return t;
}

// Falls back to level 1 when there is no PlayerInfo or no record yet. A record is taken as it
// stands through atoi: "12" gives 12, while empty or non-numeric text gives 0, not 1.
int recordLevel() {
    auto* info = PlayerInfo::Instance();
    auto* d = info ? info->playerData() : nullptr;
    return d ? std::atoi(d->level.c_str()) : 1;
}
}  // namespace

void OfficalSceneMgr::step(const char* name) { engine::Log::log("InitIE>>> ", name); }

void OfficalSceneMgr::start() {
    startTask(InitIE());
    // The light show's beats and loudness come from the exercise music.
    auto* vis = engine::Engine::current().scenes().findObjectOfType<engine::AudioSpectrumAnalyzer>(true);
    auto* music = MusicManeger::Instance();
    if (vis && music)
        vis->setSource(0, engine::alive(music->takeExerciseMusic));
    else
        engine::Log::error("OfficalSceneMgr>>> no audio visualiser or music manager in the scene");
}

engine::FrameTask OfficalSceneMgr::InitIE() {
    // Holds every Init back until start() has returned, so the spectrum analyser already has its
    // music source when the first manager is set up.
    co_await engine::nextFrame();
    std::weak_ptr<engine::Component> self = weak();
    // Turns a stage method into a callback that holds only a weak reference. If the scene is left
    // before the data arrives, the late call finds no component and does nothing. The static_cast
    // is valid because self was taken from this very object.
    auto chain = [self](void (OfficalSceneMgr::*fn)()) {
        return [self, fn] {
            if (auto* me = engine::alive(self)) (static_cast<OfficalSceneMgr*>(me)->*fn)();
        };
    };
    step("YoudaoTtsManager.Init");
    if (auto* t = need<YoudaoTtsManager>("YoudaoTtsManager")) t->Init();
    step("PlayerInfo.Init");
    // Only hands over stage A; the reply is not awaited, and the next step follows at once.
    if (auto* p = need<PlayerInfo>("PlayerInfo")) p->Init(chain(&OfficalSceneMgr::onUserInfo));
    step("UIPositionData.Init");
    UIPositionData::Instance()->Init();
    step("MusicManeger.Init");
    if (auto* m = need<MusicManeger>("MusicManeger")) m->Init();
    step("PopupManager.Init");
    if (auto* p = need<PopupManager>("PopupManager")) p->Init();
    step("AndroidMcroPhoneMgr.Init");
    AndroidMcroPhoneMgr::Instance()->Init();
    step("ReturnToApp.Init");
    // Stores the host activity that the settings menu needs for its jumps; until then those calls
    // end in a log line.
    ReturnToApp::Instance()->Init();
    step("AIUIManager.Init");
    if (auto* a = need<AIUIManager>("AIUIManager")) a->Init();
    step("YiyanUIMgr.Init");
    if (auto* y = need<YiyanUIMgr>("YiyanUIMgr")) y->Init();
    step("SettingManager.Init");
    if (auto* s = need<SettingManager>("SettingManager")) s->Init();
    step("AITalkSheets.Init");
    AITalkSheets::Instance()->Init();
    step("BaiduWakeUp.Init");
    if (auto* b = need<BaiduWakeUp>("BaiduWakeUp")) b->Init();
    step("SoDataManager.Init");
    if (auto* so = need<SoDataManager>("SoDataManager")) so->Init();
    step("SwitchBGMgr.Init");
    if (auto* bg = need<SwitchBGMgr>("SwitchBGMgr")) bg->Init();
    step("PiboMatMgr.resetMat");
    if (auto* mat = need<PiboMatMgr>("PiboMatMgr")) mat->resetMat();
    step("Visualizer.Init");
    if (auto* v = need<Visualizer>("Visualizer")) v->Init();
    step("ShakePhoneMgr.InitAndStart");
    if (auto* shake = need<ShakePhoneMgr>("ShakePhoneMgr"))
        shake->InitAndStart(
            [] {
                if (auto* t = TouchManager::Instance()) t->advancedInput(AdvInputType::SHAKE);
            },
            kShakeSensitivity);
}

// The level is read here and not in InitIE because recordLevel() answers 1 while the record is
// absent. With a record of level "5", both the icon and the background are set up for 5.
void OfficalSceneMgr::onUserInfo() {
    step("A: the child's record is in");
    if (auto* g = need<GroupUIManager>("GroupUIManager")) g->Init();
    int level = recordLevel();
    if (auto* bg = SwitchBGMgr::Instance()) {
        bg->SetupIcon(level);
        bg->restoreBg(level);
    }
    std::weak_ptr<engine::Component> self = weak();
    if (auto* e = need<ExpTimeMgr>("ExpTimeMgr"))
        e->Init([self] {
            if (auto* me = engine::alive(self)) static_cast<OfficalSceneMgr*>(me)->onExpTimeKnown();
        });
}

// Uses the callback purely as a signal: the period itself is not read here, but the login record
// is requested only after ExpTimeMgr has reported.
void OfficalSceneMgr::onExpTimeKnown() {
    step("B: the experience period is known");
    std::weak_ptr<engine::Component> self = weak();
    if (auto* p = need<PlayerInfo>("PlayerInfo"))
        p->getLoginFrequency([self] {
            if (auto* me = engine::alive(self)) static_cast<OfficalSceneMgr*>(me)->onLoginFrequency();
        });
}

void OfficalSceneMgr::onLoginFrequency() {
    step("C: the login-frequency record is in");
    auto* p = PlayerInfo::Instance();
    if (!p) return;
    // One copy serves both the greeting and the icon below, so the two work from the same record
    // even if PlayerInfo's changes in between.
    const Json freq = p->loginFreq;
    std::weak_ptr<engine::Component> self = weak();
    if (auto* s = need<SignInFrequency>("SignInFrequency"))
        s->act(freq, recordLevel())->OnComplete([self] {
            if (auto* me = engine::alive(self)) static_cast<OfficalSceneMgr*>(me)->onGreetingDone();
        });
    // Runs straight after the greeting was started, not after it has finished, and also when
    // SignInFrequency is missing. A record without is_dk counts as 0.
    int isDk = int(engine::lenientInteger(freq, "is_dk", 0));
    if (auto* ui = UIMgr::Instance()) ui->setupHabitIcon(isDk);
}

// End of the chain. The token is fetched at this point, so one that the host delivered during the
// earlier stages is the one used.
void OfficalSceneMgr::onGreetingDone() {
    step("D: the greeting has finished");
    if (auto* u = need<UserFirstInfo>("UserFirstInfo")) u->Init(GlobalConfig::Instance()->GetToken());
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::OfficalSceneMgr)
