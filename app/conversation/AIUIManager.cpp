/*
 * Drives the conversation's screen: shows and hides its panels, turns button presses into chat
 * turns, and holds back idle interaction while the child writes, records or is being answered.
 * Init has to run first, since it installs the chat turns, creates the two prefab views and starts
 * the star timer. A press then goes on to AIController or the recorder, and the turns run as tasks
 * of this component, which lets Answering tell whether a reply is under way. Scene objects are
 * held weakly and looked up at each use, so a method such as UpdateText does nothing once the
 * frame is gone.
 */
#include "app/conversation/AIUIManager.h"

#include "app/character/ShakePhoneMgr.h"
#include "app/conversation/AIController.h"
#include "app/conversation/AIImplement.h"
#include "app/conversation/AndroidMcroPhoneMgr.h"
#include "app/conversation/BaiduWakeUp.h"
#include "app/conversation/ToWord.h"
#include "app/conversation/VoiceLine.h"
#include "app/conversation/YoudaoTtsManager.h"
#include "app/frame/IdleClock.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/UIManager.h"
#include "app/startup/ReturnToApp.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace pibo {

using engine::GameObject;

namespace {
// Registered during static initialization, before any scene exists; the lambda therefore looks the
// manager up when called instead of capturing a pointer.
const bool kSpeaks = LineSpeaker::Provide([]() -> LineSpeaker* { return AIUIManager::Instance(); });
const bool kMenuIcons = MenuIcons::Provide([]() -> MenuIcons* { return AIUIManager::Instance(); });

void effect(int i) {
    if (auto* m = MusicManeger::Instance()) m->PlayEffectClip(i);
}
IdleClock* waitInteract() { return IdleClock::Current(); }
}  // namespace

// The strings are the names the scene's data is bound by, so they have to stay in step with it.
// _loadView and _partialResult are not bound because Init creates them from their prefabs.
void AIUIManager::serialize(engine::FieldBinder& b) {
    b("AIBG", AIBG)("AIWriteSpace", AIWriteSpace)("CallBack", CallBack)("AITalkSpace", AITalkSpace)("icons", icons)(
        "LoadViewFB", LoadViewFB)("PartialResultFB", PartialResultFB)("AIQuestPrefab", AIQuestPrefab)(
        "AIQuestContent", AIQuestContent)("AIQuestMgr", AIQuestMgr)("AIQuestEffect", AIQuestEffect);
}

void AIUIManager::Init() {
    aIController = AIController::Instance();
    // The recorder's and the cloud recogniser's turns go to the Tuling chat (unless a turn of
    // another kind was installed).
    if (auto* mic = AndroidMcroPhoneMgr::Instance(); !mic->recordedTurn)
        mic->recordedTurn = [](const std::string& file, std::function<void()> onComplete) {
            // The turn runs as a task of this component, so without a live manager the recorder is
            // told that no turn started.
            if (!Instance()) return false;
            AIImplement::Instance()->RecordAndReques(file, std::move(onComplete));
            return true;
        };
    if (auto& turn = ToWord::state().tulingTextTurn; !turn) turn = [] { AIImplement::Instance()->GetTuLinApi(); };
    // Status 0 also empties the label, so the first reply doesn't open on text saved in the scene.
    SwitchAICallBack(0);
    invokeRepeating("BuildAIQuest", kFirstQuestSeconds, kQuestSeconds, [this] { BuildAIQuest(); });
    // Takes AiColumnStatus from 0 to 1, so start-up pulls the column up, with the same sound as a
    // press.
    SwitchAIColumnStatus();
    GameObject* canvas = engine::Engine::current().scenes().find("MainCanvas");
    // A view that is still alive is kept, so a repeated call adds no second one.
    if (!engine::alive(_loadView) && !LoadViewFB.empty())
        if (auto v = engine::instantiate(LoadViewFB, canvas)) {
            v->setActive(false);
            v->transform.localPosition = {};
            _loadView = v->weak();
            if (auto* button = v->getComponentInChildren<engine::Button>(true)) {
                // The listener is stored inside the view's own button; a strong pointer here would
                // make the view keep itself alive.
                std::weak_ptr<GameObject> w = v->weak();
                button->onClick.removeAllListeners();
                button->onClick.addListener([w] {
                    GameObject* view = engine::alive(w);
                    if (!view) return;
                    if (auto* pm = PopupManager::Instance()) pm->RemoveUIInPopup(view, false);
                    view->setActive(false);
                    // Puts the waiting text back, so a message written over it doesn't show at the
                    // next opening.
                    if (auto* t = view->getComponentInChildren<engine::Text>(true)) t->setText("加载中");
                });
            }
        }
    if (!engine::alive(_partialResult) && !PartialResultFB.empty())
        if (auto v = engine::instantiate(PartialResultFB, canvas)) {
            v->setActive(false);
            _partialResult = v->weak();
        }
}

// ---- column and text panel --------------------------------------------------------------------

void AIUIManager::SwitchAIColumnStatus() {
    // The counter alternates between two states: from 0 it becomes 1 and the column goes up; from
    // 1 it becomes 2, the column goes down and the counter returns to 0.
    ++AiColumnStatus;
    effect(0);
    if (AiColumnStatus < 2) {
        AIController::Instance()->DragUpAIColumn(engine::alive(AIBG));
    } else {
        AIController::Instance()->DragDownColumn(engine::alive(AIBG));
        AiColumnStatus = 0;
    }
}

void AIUIManager::OnWriteBtnClick() {
    // The voice wake-up and the text panel exclude each other. The check comes before the toggle,
    // so a refused press leaves AiWriteStatus and the panel as they were.
    if (auto* bw = BaiduWakeUp::Instance(); bw && bw->isOpen()) {
        if (auto* pm = PopupManager::Instance()) pm->ToastMsg("先关闭语音互动功能才能开启文本交流功能");
        return;
    }
    SwitchAIWriteStatus();
}

void AIUIManager::SwitchAIWriteStatus() {
    // AiWriteStatus starts at 1, so the first press makes it 2, shows the panel and resets it to
    // 0; the second makes it 1 and hides the panel.
    ++AiWriteStatus;
    effect(1);
    GameObject* panel = engine::alive(AIWriteSpace);
    auto* wi = waitInteract();
    if (AiWriteStatus < 2) {
        AIController::Instance()->HideAIWrite(panel);
        setFrameLayout(false);
        if (wi) {
            // The block is lifted before the wait is armed again; opening the panel does the
            // reverse, blocking first and then cancelling the wait already pending.
            wi->askToSetBlock(false);
            wi->askToInvokeWaitInteract(0);
        }
        if (auto* s = ShakePhoneMgr::Instance()) s->doStart();
    } else {
        AIController::Instance()->ShowAIWrite(panel);
        AiWriteStatus = 0;
        setFrameLayout(true);
        if (wi) {
            wi->askToSetBlock(true);
            wi->cancelWaitInteractFun();
        }
        if (auto* s = ShakePhoneMgr::Instance()) s->doStop();
    }
}

// Fits the reply frame around the text panel: with the panel open the viewport shrinks from 489 to
// 327 units high and moves down from -10 to -91, and the text narrows from 950 to 812. Both states
// are set outright, so repeated calls don't add up.
void AIUIManager::setFrameLayout(bool open) {
    GameObject* cb = engine::alive(CallBack);
    GameObject* viewport = cb ? cb->find("Frame/viewport") : nullptr;
    GameObject* text = cb ? cb->find("Frame/viewport/content/Text") : nullptr;
    if (auto* rt = viewport ? viewport->getComponent<engine::RectTransform>() : nullptr) {
        rt->setAnchoredPosition(open ? engine::Vec2{15, -91} : engine::Vec2{15, -10});
        rt->setSizeDelta(open ? engine::Vec2{956, 327} : engine::Vec2{956, 489});
    }
    if (auto* rt = text ? text->getComponent<engine::RectTransform>() : nullptr)
        rt->setSizeDelta({open ? 812.0f : 950.0f, 0});
}

bool AIUIManager::IsAIWriteOpening() const {
    GameObject* w = engine::alive(AIWriteSpace);
    return w && w->activeSelf();
}

void AIUIManager::SendTextMsg() {
    effect(1);
    auto* um = UIManager::Instance();
    // A missing manager or input field sends an empty string rather than dropping the press.
    auto* f = um ? engine::alive(um->tuLinApi) : nullptr;
    AIController::Instance()->SendTextMsg(f ? f->text() : std::string());
}

// ---- hold to talk -----------------------------------------------------------------------------

void AIUIManager::StartRecord() {
    effect(1);
    if (GameObject* p = engine::alive(AITalkSpace)) p->setActive(true);
    // Has to come before the recording starts, so that no idle line is spoken into it.
    HoldIdleInteraction();
    // Lets showUI finish the hold if the icons are hidden before the button is released.
    recording_ = true;
    AndroidMcroPhoneMgr::Instance()->StartRecoding();
    if (auto* s = ShakePhoneMgr::Instance()) s->doStop();
    if (auto* m = MusicManeger::Instance())
        if (auto* src = engine::alive(m->sourceMusic)) src->pause();
}

void AIUIManager::EndRecord() {
    effect(1);
    recording_ = false;
    if (GameObject* p = engine::alive(AITalkSpace)) p->setActive(false);
    // The recording ends before the music resumes below, which keeps the music out of it.
    AndroidMcroPhoneMgr::Instance()->EndRecoding();
    if (auto* s = ShakePhoneMgr::Instance()) s->doStart();
    if (auto* m = MusicManeger::Instance())
        if (auto* src = engine::alive(m->sourceMusic)) src->unPause();
    // Idle interaction waits for the answer: an idle line would cut it.
    ReleaseIdleInteractionWhenAnswered();
}

void AIUIManager::HoldIdleInteraction() {
    // A check left over from the previous answer would lift the block in the middle of the new
    // recording.
    cancelInvoke(kIdleAfterAnswer);
    if (auto* wi = waitInteract()) {
        wi->askToSetBlock(true);
        wi->cancelWaitInteractFun();
    }
}

void AIUIManager::ReleaseIdleInteractionWhenAnswered() {
    // Polls every 0.25 s instead of waiting for a callback, because an answer passes through
    // several stages: recognition, the chat turn, then speech. The first check also comes after
    // 0.25 s, which gives the turn time to start.
    invokeRepeating(kIdleAfterAnswer, kAnswerCheckSeconds, kAnswerCheckSeconds, [this] {
        if (Answering()) return;
        // The check ends itself at the first quiet moment, so idle interaction is armed once per
        // answer.
        cancelInvoke(kIdleAfterAnswer);
        if (auto* wi = waitInteract()) {
            wi->askToSetBlock(false);
            wi->askToInvokeWaitInteract(0);
        }
    });
}

// One busy source is enough to answer true, and a manager that doesn't exist counts as quiet. A
// new way of speaking or recognising must be added here, or idle interaction may cut into it.
bool AIUIManager::Answering() const {
    auto* m = MusicManeger::Instance();
    auto* talk = m ? engine::alive(m->talkMusic) : nullptr;
    auto* yd = YoudaoTtsManager::Instance();
    auto* mic = ToWord::Instance();
    // The turns, lines and pagers run here; recognition runs on the microphone button.
    return runningTaskCount() > 0 || (talk && talk->isPlaying()) || VoiceLine::Instance()->isReading() ||
           (yd && yd->runningTaskCount() > 0) || (mic && mic->runningTaskCount() > 0);
}

// ---- reply frame ------------------------------------------------------------------------------

engine::Text* AIUIManager::ReplyLabel() const {
    GameObject* cb = engine::alive(CallBack);
    GameObject* t = cb ? cb->find("Frame/viewport/content/Text") : nullptr;
    return t ? t->getComponent<engine::Text>() : nullptr;
}

void AIUIManager::SetReplyText(const std::string& text) {
    if (auto* l = ReplyLabel()) l->setText(text);
}

void AIUIManager::KillTextTweens() {
    if (auto* l = ReplyLabel()) {
        // Tweens can be registered on the label or on its object, and killing those of one leaves
        // the other's running.
        engine::TweenManager::current().killTweensOf(l);
        engine::TweenManager::current().killTweensOf(l->gameObject());
    }
}

void AIUIManager::ClearWriteInput() {
    GameObject* w = engine::alive(AIWriteSpace);
    GameObject* input = w ? w->find("Input") : nullptr;
    if (auto* f = input ? input->getComponent<engine::InputField>() : nullptr) f->setText("");
}

// Only 0 and 1 act; another status leaves the frame as it is. Hiding also clears the text, while
// showing keeps what the label holds.
void AIUIManager::SwitchAICallBack(int status) {
    GameObject* cb = engine::alive(CallBack);
    if (!cb) return;
    if (status == 1) {
        cb->setActive(true);
    } else if (status == 0) {
        cb->setActive(false);
        clearText();
    }
}

void AIUIManager::clearText() { SetReplyText(""); }

void AIUIManager::UpdateText() {
    GameObject* cb = engine::alive(CallBack);
    GameObject* content = cb ? cb->find("Frame/viewport/content") : nullptr;
    if (!content) return;
    // The size must be settled before the scroll below: the scroll position is a fraction of the
    // content's height, so with the old height it would land in the wrong place.
    if (auto* fit = content->getComponent<engine::ContentSizeFitter>()) fit->refresh();
    engine::LayoutRebuilder::rebuild(*content);
    if (GameObject* frame = cb->find("Frame"))
        if (auto* sr = frame->getComponent<engine::ScrollRect>()) sr->setVerticalNormalizedPosition(0);
}

void AIUIManager::ScrollFrameToStartIfTall() {
    GameObject* cb = engine::alive(CallBack);
    GameObject* text = cb ? cb->find("Frame/viewport/content/Text") : nullptr;
    GameObject* frame = cb ? cb->find("Frame") : nullptr;
    if (!text || !frame) return;
    auto* rt = text->getComponent<engine::RectTransform>();
    auto* label = text->getComponent<engine::Text>();
    // The rect's height is 0 until a layout pass has run; the label's preferred height stands in
    // for it then.
    const float h = rt && rt->height() > 0 ? rt->height() : (label ? label->preferredHeight() : 0);
    if (h > 400)
        if (auto* sr = frame->getComponent<engine::ScrollRect>()) sr->setNormalizedPosition({0, 0});
}

void AIUIManager::CloseCallBackFrame() {
    // The tasks end before the label is cleared; a pager still running would write its next page
    // into the hidden frame.
    stopAllTasks();
    SwitchAICallBack(0);
    if (auto* m = MusicManeger::Instance())
        if (auto* talk = engine::alive(m->talkMusic)) talk->stop();
}

void AIUIManager::ShowLoading() {
    GameObject* v = engine::alive(_loadView);
    if (!v) return;
    v->setActive(true);
    if (auto* pm = PopupManager::Instance()) pm->AddUIInPopup(v);
    // Set after the popup manager has taken the view, so position and scale hold whatever that
    // step did to them.
    v->transform.localPosition = {};
    v->transform.localScale = {1, 1, 1};
}

void AIUIManager::CloseLoading() {
    GameObject* v = engine::alive(_loadView);
    if (!v) return;
    if (auto* pm = PopupManager::Instance()) pm->RemoveUIInPopup(v, true);
    // The view is hidden, not destroyed, so ShowLoading can use it again.
    v->setActive(false);
}

void AIUIManager::PlayTuLinVoice(const std::string& text, VoiceMode mode) {
    // Every mode other than VoiceOnly is spoken with its text.
    if (mode == VoiceMode::VoiceOnly)
        AIController::Instance()->TuLinOnlyVoice(text);
    else
        AIController::Instance()->TuLinWTV(text);
}

// ---- icons and host screens --------------------------------------------------------------------

void AIUIManager::showUI(bool b) {
    // Hiding the record button in the middle of a hold would swallow its release.
    if (!b && recording_) EndRecord();
    for (auto& w : icons)
        if (GameObject* o = engine::alive(w)) o->setActive(b);
    // Hidden stars are out of the touch ray cast too.
    if (GameObject* quiz = engine::alive(AIQuestContent)) quiz->setActive(b);
}

void AIUIManager::setupHabitIcon(int isDK) {
    GameObject* first = icons.empty() ? nullptr : engine::alive(icons.front());
    GameObject* dot = first ? first->find("dot") : nullptr;
    if (!dot) return;
    dot->setActive(isDK > 0);
    // The badge has room for two digits: 99 shows as "99", 100 as "99+". At 0 or below the dot is
    // already hidden, so the text written then isn't seen.
    if (GameObject* t = dot->find("Text"))
        if (auto* text = t->getComponent<engine::Text>()) text->setText(isDK < 100 ? std::to_string(isDK) : "99+");
}

void AIUIManager::SwitchInterface(int pos) {
    effect(3);
    ReturnToApp::Instance()->jumpMain(pos);
}

// The same jump as SwitchInterface with the position fixed at 2, but without the button sound.
void AIUIManager::TurnToVesk_HabitFunc() { ReturnToApp::Instance()->jumpMain(2); }

void AIUIManager::InvokeOneday() {
    invokeRepeating("Active_interaction", 120, 180, [this] { Active_interaction(); });
}

void AIUIManager::Active_interaction() {
    auto* m = MusicManeger::Instance();
    auto* talk = m ? engine::alive(m->talkMusic) : nullptr;
    GameObject* cb = engine::alive(CallBack);
    // The line is skipped only when Pibo is speaking and the reply frame is open; speech without
    // the frame doesn't hold it back. A skipped line isn't made up for: the next try comes with
    // the timer.
    if (talk && talk->isPlaying() && cb && cb->activeSelf()) return;
    AIController::Instance()->StartInteraction();
}

// ---- question quests --------------------------------------------------------------------------

void AIUIManager::BuildAIQuest() {
    auto* ai = AIController::Instance();
    // Tapped stars go first, so the count below can free their places in the same call.
    ai->RemoveAIQuest();
    GameObject* container = engine::alive(AIQuestContent);
    if (!container) {
        engine::Log::error("BuildAIQuest>>> no question container");
        return;
    }
    // Destroyed stars go at the end of the tick; they no longer count.
    size_t stars = 0;
    // Each child adds 1 or 0. A star removed just above is still among the children, and counting
    // it would delay its replacement by a whole timer period.
    for (auto& c : container->children()) stars += c && !c->isDestroyed() && !c->isMarkedForDestroy();
    // One star at most is added per call: with four left a fifth appears, with five nothing
    // happens until a later call finds fewer.
    if (stars <= 4) ai->AddAIQuest(AIQuestPrefab, container);
}

void AIUIManager::OnAIQuestClick(const std::string& name) { AIController::Instance()->onQuestionClick(name); }

void AIUIManager::StartAIQuest() { AIController::Instance()->ShowAIQuest(engine::alive(AIQuestMgr)); }

void AIUIManager::EndAIQuest() { AIController::Instance()->HideAIQuest(engine::alive(AIQuestMgr)); }

}  // namespace pibo

// Scene controls reach these methods by name, so a renamed method needs its scene entries changed
// too. SwitchAIWriteStatus is left out on purpose of the list: the text button goes through
// OnWriteBtnClick and its wake-up check.
ENGINE_COMPONENT(pibo::AIUIManager)
ENGINE_HANDLER(pibo::AIUIManager, SwitchAIColumnStatus)
ENGINE_HANDLER(pibo::AIUIManager, OnWriteBtnClick)
ENGINE_HANDLER(pibo::AIUIManager, SendTextMsg)
ENGINE_HANDLER(pibo::AIUIManager, StartRecord)
ENGINE_HANDLER(pibo::AIUIManager, EndRecord)
ENGINE_HANDLER(pibo::AIUIManager, CloseCallBackFrame)
ENGINE_HANDLER(pibo::AIUIManager, SwitchInterface)
ENGINE_HANDLER(pibo::AIUIManager, TurnToVesk_HabitFunc)
ENGINE_HANDLER(pibo::AIUIManager, OnAIQuestClick)
ENGINE_HANDLER(pibo::AIUIManager, StartAIQuest)
ENGINE_HANDLER(pibo::AIUIManager, EndAIQuest)
