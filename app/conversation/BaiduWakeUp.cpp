#include "app/conversation/BaiduWakeUp.h"

#include <climits>

#include <random>

#include "app/character/AITalkSheets.h"
#include "app/character/ShakePhoneMgr.h"
#include "app/character/Utils.h"
#include "app/conversation/AIController.h"
#include "app/conversation/AIImplement.h"
#include "app/conversation/AIUIManager.h"
#include "app/conversation/YiyanUIMgr.h"
#include "app/conversation/YoudaoTtsManager.h"
#include "app/frame/BackendApi.h"
#include "app/frame/ChildRecord.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "app/frame/UIManager.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/TimeLimitCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/host/HostBridge.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace pibo {

void BaiduWakeUp::Init() {
    auto* sheets = AITalkSheets::Instance();
    speechRecogKeysList = sheets->GetSpeechRecogKeys();
    baiduWakeupWordsList = sheets->GetBaiduWakeupWords();
    if (speechRecogKeysList.empty() || baiduWakeupWordsList.empty())
        engine::Log::warning("BaiduWakeUp>>>Init: the reaction-line table gave ", speechRecogKeysList.size(),
                             " keywords and ", baiduWakeupWordsList.size(), " greetings");
    speechStatus = 0;
    // Voice mode of a main scene that was reloaded: its wake-up engine and recogniser still run
    // in the host, and the game state would keep idle interaction off for good.
    if (GlobalConfig::Instance()->gameState() == GameState::WAKEUP) {
        hostCall("StopRecogn");
        hostCall("ReleaseRecogn");
        hostCall("StopWakeUp");
        hostCall("ReleaseWakeUp");
        GlobalConfig::Instance()->changeGameState(GameState::NORMAL);
    }
    createCantalk();
    startTask(GetBDRecognInerval());
}

void BaiduWakeUp::createCantalk() {
    // A repeated Init keeps the bubble that is still alive instead of adding a second one.
    if (engine::alive(cantalk)) return;
    auto& eng = engine::Engine::current();
    engine::GameObject* canvas = eng.scenes().find("MainCanvas");
    if (!canvas) {
        engine::Log::error("BaiduWakeUp>>>Init: no MainCanvas in the scene, the listening bubble is not created");
        return;
    }
    auto bubble = eng.resources().instantiate(kCantalkPrefab, canvas);
    if (!bubble) {
        engine::Log::error("BaiduWakeUp>>>Init: the listening bubble ", kCantalkPrefab, " could not be created");
        return;
    }
    bubble->setActive(false);
    // Held weakly because the scene can destroy the bubble; users go through engine::alive before
    // touching it.
    cantalk = bubble->weak();
}

// A failed request or an unusable reply leaves startrecogntime as it was, 5 at first.
engine::FrameTask BaiduWakeUp::GetBDRecognInerval() {
    auto req = BackendApi::Get(BackendApi::MainHostUrl(kIntervalPath));
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        engine::Log::error("BaiduWakeUp>>>GetBDRecognInerval failed: ", req->error());
        co_return;
    }
    BackendReply reply = BackendReply::parse(req->text());
    // Read as long long for the range check, so that a number too large for int is rejected rather
    // than narrowed.
    if (!reply.parsed || !reply.data.is_number_integer() || reply.data.get<long long>() < INT_MIN ||
        reply.data.get<long long>() > INT_MAX) {
        engine::Log::error("BaiduWakeUp>>>GetBDRecognInerval: no interval in the reply: ", req->text());
        co_return;
    }
    startrecogntime = reply.data.get<int>();
    engine::Log::log("BaiduWakeUp>>>recognition interval: ", startrecogntime);
}

namespace {

constexpr const char* kCannotStart = "暂时无法使用语音唤醒,请重启app";
constexpr const char* kMicPermission = "android.permission.RECORD_AUDIO";
constexpr const char* kJudge = "judgeCD";

bool wakeUp() { return GlobalConfig::Instance()->gameState() == GameState::WAKEUP; }

engine::Text* labelOf(engine::GameObject* o) { return o ? o->getComponentInChildren<engine::Text>(true) : nullptr; }

}  // namespace

// ---- the plug-in --------------------------------------------------------------------------------

bool BaiduWakeUp::plugin() {
    // Connects on first use; once both handles are cached, later calls return at once. A failed
    // attempt clears m_Android, so the next host call tries again.
    if (m_Android && m_AndroidPluginObj) return true;
    _androidJC = kActivityClass;
    jc = kPluginClass;
    auto& host = engine::Engine::current().host();
    try {
        m_AndroidPluginObj = host.getStaticField(_androidJC, "currentActivity").asObject();
        engine::HostValue inst = host.callStatic(jc, "getInstance");
        if (!inst.isObject()) {
            m_Android.reset();
            engine::Log::error("AndroidPlugin is Null");
            return false;
        }
        m_Android = inst.asObject();
        return true;
    } catch (const std::exception& e) {
        m_Android.reset();
        engine::Log::error("AndroidPlugin is Null: ", e.what());
        return false;
    }
}

// Returns false both when there is no plug-in and when the call throws, so callers need no try
// block. The activity is passed along only on request.
bool BaiduWakeUp::hostCall(const std::string& method, bool withActivity) {
    if (!plugin()) return false;
    try {
        engine::HostArgs args;
        if (withActivity) args.push_back(engine::HostValue(*m_AndroidPluginObj));
        engine::Engine::current().host().call(*m_Android, method, args);
        return true;
    } catch (const std::exception& e) {
        engine::Log::error("BaiduWakeUp>>>", method, " failed: ", e.what());
        return false;
    }
}

bool BaiduWakeUp::micAllowed() {
    if (engine::Engine::current().device().hasPermission(kMicPermission)) return true;
    if (auto* pm = PopupManager::Instance()) pm->ToastMsg("请在设置中打开麦克风权限");
    return false;
}

void BaiduWakeUp::StartWakeUp() {
    if (!hostCall("StartWakeUp")) AIController::Instance()->TuLinWTV(kCannotStart);
}

void BaiduWakeUp::StartRecogn() {
    // The permission check comes first, so a denied microphone shows its toast even outside the
    // WAKEUP state.
    if (!micAllowed() || !wakeUp()) return;
    hostCall("StartRecogn");
}

void BaiduWakeUp::StopRecogn() {
    if (!micAllowed()) return;
    hostCall("StopRecogn");
}

void BaiduWakeUp::ReleaseRecon() { hostCall("ReleaseRecogn"); }

void BaiduWakeUp::InitRecogn() {
    // Does not connect by itself, unlike hostCall: the handles must already be cached. InitWakeUp
    // calls this after its own host calls, which make the connection.
    if (m_Android && m_AndroidPluginObj) {
        hostCall("InitRecogn", true);
    } else {
        engine::Log::error("AndroidPlugin is Null");
    }
}

// ---- switching ------------------------------------------------------------------------------------

void BaiduWakeUp::OnToggleValueChange(bool b) {
    auto* ui = AIUIManager::Instance();
    if (ui && ui->IsAIWriteOpening()) {
        if (b) {
            if (auto* pm = PopupManager::Instance()) pm->ToastMsg("先关闭文本交流功能才能开启语音交互功能");
            if (engine::GameObject* t = engine::Engine::current().scenes().find(kToggle))
                if (auto* toggle = t->getComponent<engine::Toggle>()) toggle->setIsOnWithoutNotify(false);
        }
        return;
    }
    if (b == isActive) return;  // the toggle already shows the state
    if (auto* limit = TimeLimitCtrl::Instance(); b && limit && limit->refuse()) {
        if (engine::GameObject* t = engine::Engine::current().scenes().find(kToggle))
            if (auto* toggle = t->getComponent<engine::Toggle>()) toggle->setIsOnWithoutNotify(false);
        return;
    }
    SwitchBaiduStatus();
}

void BaiduWakeUp::SwitchBaiduStatus() {
    if (!isActive) {
        const bool on = InitWakeUp();
        if (auto* s = ShakePhoneMgr::Instance()) s->doStop();
        // A start that failed leaves voice mode off, as the toggle shows.
        isActive = on;
    } else {
        switchOff();
        isActive = false;
    }
}

bool BaiduWakeUp::InitWakeUp() {
    bool ok = hostCall("InitWakeUp", true) && hostCall("StartWakeUp");
    if (ok) {
        if (awakeuptime == 0) {
            if (auto* ui = AIUIManager::Instance())
                ui->PlayTuLinVoice("已开启语音唤醒,请在安静的环境下,呼唤PiboPibo吧!", VoiceMode::VoiceOnly);
            ++awakeuptime;
        }
        if (auto* mm = MusicManeger::Instance()) mm->toggleMusic(false);
        if (auto* wi = WaitInteractMgr::Instance()) {
            wi->askToSetBlock(true);
            wi->cancelWaitInteractFun();
        }
        GlobalConfig::Instance()->changeGameState(GameState::WAKEUP);
    } else {
        if (auto* ui = AIUIManager::Instance()) ui->PlayTuLinVoice(kCannotStart, VoiceMode::VoiceOnly);
        if (engine::GameObject* t = engine::Engine::current().scenes().find(kToggle))
            if (auto* toggle = t->getComponent<engine::Toggle>()) {
                toggle->setIsOnWithoutNotify(false);
                toggle->setInteractable(false);
            }
    }
    InitRecogn();
    return ok;
}

void BaiduWakeUp::switchOff() {
    // The answer in progress ends with voice mode; its remaining pieces must not speak under the
    // resumed music.
    if (auto* y = YiyanUIMgr::Instance()) y->StopChat();
    if (auto* mm = MusicManeger::Instance())
        if (auto* talk = engine::alive(mm->talkMusic)) talk->stop();
    if (engine::GameObject* c = engine::alive(cantalk)) c->setActive(false);
    StopRecogn();
    ReleaseRecon();
    StopWakeUp();
    cancelInvoke(kJudge);
    playIdleMotion();
    if (auto* s = ShakePhoneMgr::Instance()) s->doStart();
    if (auto* mm = MusicManeger::Instance()) mm->toggleMusic(true);
    if (auto* yd = YoudaoTtsManager::Instance()) yd->stopAllTasks();
    hostCall("ReleaseWakeUp");
}

void BaiduWakeUp::StopWakeUp() {
    hostCall("StopWakeUp");
    hostCall("ReleaseWakeUp");
    if (awakeuptime == 0) {
        if (auto* ui = AIUIManager::Instance()) ui->PlayTuLinVoice("语音唤醒已关闭~", VoiceMode::VoiceOnly);
        ++awakeuptime;
    }
    if (auto* mm = MusicManeger::Instance()) mm->toggleMusic(true);
    GlobalConfig::Instance()->changeGameState(GameState::NORMAL);
    if (auto* wi = WaitInteractMgr::Instance()) {
        wi->askToSetBlock(false);
        wi->askToInvokeWaitInteract(0);
    }
}

// Recognition takes over from wake-word detection, which GetAsrStatus starts again when the host
// reports "2".
void BaiduWakeUp::GoonChat() {
    StartRecogn();
    hostCall("StopWakeUp");
    isTalking = false;
    // Cancelling first keeps a single timer pending when follow-ups come quickly, and counts the
    // delay from the latest one.
    cancelInvoke(kJudge);
    invoke(kJudge, 10, [this] { judgeCD(); });
}

void BaiduWakeUp::invokeInteract() {
    if (auto* wi = WaitInteractMgr::Instance()) wi->askToInvokeWaitInteract(0);
}

// ---- host messages ---------------------------------------------------------------------------------

void BaiduWakeUp::WakeupResult(const std::string& res) {
    const auto amp = res.find('&');
    if (amp == std::string::npos || res.substr(0, amp) != "wp.data") return;
    Json j = engine::parseJsonOrDiscarded(res.substr(amp + 1));
    if (!j.is_object()) return;
    auto code = j.find("errorCode");
    if (code == j.end() || !code->is_number_integer() || code->get<long long>() != 0) return;
    StopRecogn();
    // The answer in progress goes first, so that clearing it does not wipe the greeting's text.
    if (auto* y = YiyanUIMgr::Instance()) y->StopChat();
    if (!baiduWakeupWordsList.empty()) {
        static std::mt19937 rng{std::random_device{}()};
        const std::string line =
            baiduWakeupWordsList[std::uniform_int_distribution<size_t>(0, baiduWakeupWordsList.size() - 1)(rng)];
        std::weak_ptr<engine::Component> self = weak();
        AIImplement::Instance()->TuLinTts(line, [self] {
            if (auto* me = static_cast<BaiduWakeUp*>(engine::alive(self))) me->GoonChat();
        });
    }
    isTalking = true;
}

void BaiduWakeUp::GetAsrStatus(const std::string& type) {
    if (!wakeUp()) return;
    engine::GameObject* c = engine::alive(cantalk);
    if (!c) {
        engine::Log::log("BaiduWakeUp>>>GetAsrStatus ", type, " without a listening bubble");
        return;
    }
    // Other values change nothing. asrStatus is kept for judgeCD, and the end of listening also
    // restarts wake-word detection, so the user can call again.
    if (type == "1") {
        c->setActive(true);
        setCanTalkPos();
        playListenMotion(true);
        asrStatus = "1";
    } else if (type == "2") {
        c->setActive(false);
        asrStatus = "2";
        StartWakeUp();
    }
}

void BaiduWakeUp::RecognResultTem(const std::string& res) {
    if (!wakeUp()) return;
    auto* ui = AIUIManager::Instance();
    engine::GameObject* view = ui ? ui->PartialResult() : nullptr;
    if (!view) return;
    view->setActive(true);
    Json j = engine::parseJsonOrDiscarded(res);
    if (!j.is_object()) return;
    auto r = j.find("results_recognition");
    if (r != j.end() && r->is_string())
        if (auto* t = labelOf(view)) t->setText(r->get<std::string>());
}

std::string BaiduWakeUp::ConditionOf(int status) {
    switch (status) {
    case 1: return "1_1";
    case 2: return "1_5";
    case 3:
    case 4: return "3_1";
    default: return "";
    }
}

void BaiduWakeUp::RecognResult(const std::string& res) {
    if (!wakeUp()) return;
    Json j = engine::parseJsonOrDiscarded(res);
    auto best = j.is_object() ? j.find("best_result") : j.end();
    if (!j.is_object() || best == j.end() || !best->is_string()) {
        engine::Log::error("BaiduWakeUp>>>RecognResult without a text: ", res);
        return;
    }
    const std::string text = best->get<std::string>();
    auto* ui = AIUIManager::Instance();
    if (ui) {
        if (engine::GameObject* view = ui->PartialResult()) {
            if (auto* t = labelOf(view)) t->setText(text);
            std::weak_ptr<engine::GameObject> w = view->weak();
            engine::TweenManager::current().sequence().appendInterval(2).appendCallback([w] {
                if (engine::GameObject* v = engine::alive(w)) {
                    v->setActive(false);
                    if (auto* t = labelOf(v)) t->setText("");
                }
            });
        }
        ui->SetReplyText(text);
    }
    // Each utterance is judged on its own: a keyword heard before must not hold.
    speechStatus = 0;
    for (size_t i = 0; i < speechRecogKeysList.size(); ++i)
        if (text.find(speechRecogKeysList[i]) != std::string::npos) {
            speechStatus = int(i) + 1;
            break;
        }
    if (speechStatus == 0) {
        if (auto* um = UIManager::Instance())
            if (auto* f = engine::alive(um->tuLinApi)) f->setText(text);
        AIController::Instance()->SendTextMsg(text);
        isTalking = true;
        return;
    }
    startTask(getInteractIE(ConditionOf(speechStatus)));
}

engine::FrameTask BaiduWakeUp::getInteractIE(std::string condition) {
    const std::string url = SoDataManager::Url(NewUrlKey::GetInteract);
    auto req = BackendApi::Post(url, {{"token", GlobalConfig::Instance()->GetToken()}, {"condition", condition}});
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        engine::Log::error("BaiduWakeUp_getInteract>>>", req->error());
        co_return;
    }
    engine::Log::log("BaiduWakeUp_getInteract接口返回:", req->text());
    Json reply = engine::parseJsonOrDiscarded(req->text());
    if (reply.is_object() && reply.value("code", 0) == 200)
        if (auto* wi = WaitInteractMgr::Instance()) wi->interact(reply);
}

// ---- poses -------------------------------------------------------------------------------------------

void BaiduWakeUp::playListenMotion(bool isStart) {
    engine::GameObject* model = Utils::Instance()->SwitchPiboStatus(0);
    if (!model) return;
    auto& tw = engine::TweenManager::current();
    tw.killTweensOf(model);
    const int level = UserFirstInfo::Instance() ? UserFirstInfo::Instance()->level : 1;
    tw.rotate(*model, {0, 30, 0}, 1);
    if (isStart) {
        if (level >= 2 && level <= 4)
            tw.moveLocalZ(*model, 0.8f, 1);
        else if (level == 5)
            tw.moveLocal(*model, {0, 0.8f, 0.8f}, 1);
        else if (level == 1)
            tw.moveLocal(*model, {-0.4f, 0, 0.8f}, 1);
    } else if (level == 1) {
        tw.moveLocalX(*model, -0.4f, 1);
    }
    if (model->childCount() == 0) return;
    std::weak_ptr<engine::GameObject> w = model->weak();
    EmotionPlayer::Current()->EmotionSwitch(model->child(0), "blink-TellingSecretCut3", 0, [w, level] {
        engine::GameObject* m = engine::alive(w);
        if (!m) return;
        auto& t = engine::TweenManager::current();
        t.rotate(*m, {0, 0, 0}, 1);
        if (level == 1) t.moveLocalX(*m, 0, 1);
    });
}

void BaiduWakeUp::playIdleMotion() {
    engine::GameObject* model = Utils::Instance()->SwitchPiboStatus(0);
    if (!model) return;
    auto& tw = engine::TweenManager::current();
    tw.killTweensOf(model);
    const int level = UserFirstInfo::Instance() ? UserFirstInfo::Instance()->level : 1;
    tw.rotate(*model, {0, 0, 0}, 1);
    tw.moveLocal(*model, level == 1 ? engine::Vec3{0, 0, 0} : engine::Vec3{0, 1, 0}, 1);
    if (model->childCount() > 0) EmotionPlayer::Current()->EmotionSwitch(model->child(0), "blink-idle", 0);
}

void BaiduWakeUp::setCanTalkPos() {
    const ChildRecord* record = ChildRecord::Current();
    const std::optional<std::string> level = record ? record->LevelText() : std::nullopt;
    if (!level) return;
    float y;
    if (*level == "1")
        y = 180;
    else if (*level == "2")
        y = 400;
    else if (*level == "3" || *level == "4")
        y = 520;
    else if (*level == "5")
        y = 830;
    else
        return;
    if (engine::GameObject* c = engine::alive(cantalk)) c->transform.localPosition = {-350, y, 0};
    if (auto* ui = AIUIManager::Instance())
        if (engine::GameObject* v = ui->PartialResult()) v->transform.localPosition = {0, y, 0};
}

// Checks again after another delay of 10 while a greeting or answer is in progress or listening
// has not ended. Once both are over it goes idle and schedules nothing more; the next GoonChat
// starts the timer anew.
void BaiduWakeUp::judgeCD() {
    if (isTalking || asrStatus != "2") {
        invoke(kJudge, 10, [this] { judgeCD(); });
        return;
    }
    playIdleMotion();
}

}  // namespace pibo

// A method for a further host message needs its own handler line here.
ENGINE_COMPONENT(pibo::BaiduWakeUp)
ENGINE_HANDLER(pibo::BaiduWakeUp, OnToggleValueChange)
ENGINE_HANDLER(pibo::BaiduWakeUp, WakeupResult)
ENGINE_HANDLER(pibo::BaiduWakeUp, GetAsrStatus)
ENGINE_HANDLER(pibo::BaiduWakeUp, RecognResultTem)
ENGINE_HANDLER(pibo::BaiduWakeUp, RecognResult)
