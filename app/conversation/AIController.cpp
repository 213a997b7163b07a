/*
 * Joins the conversation screen's panels to speech and the backend, and runs the question quests.
 * AddAIQuest loads a record and places a star for it; tapping the star leads to onQuestionClick,
 * which fills and shows the question panel and has the title spoken. A press on yes or no goes
 * through onAnswer, which hides the panel, sends the answer and plays an effect. Stars and records
 * are kept in two maps under the question id as text, and questId links the open question to its
 * answer.
 */
#include "app/conversation/AIController.h"

#include <random>

#include "app/character/Player_Body_Collider_Controller.h"
#include "app/conversation/AIImplement.h"
#include "app/conversation/AIUIManager.h"
#include "app/conversation/VoiceLine.h"
#include "app/conversation/YiyanUIMgr.h"
#include "app/frame/IdleClock.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/UIPositionData.h"
#include "engine/core/GameObject.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"

namespace pibo {

void AIController::SendTextMsg(const std::string& text, std::function<void()>) {
    if (auto* y = YiyanUIMgr::Instance()) y->YiyanPlugin(text);
}

void AIController::TuLinWTV(const std::string& text, std::function<void()> action) {
    VoiceLine::Instance()->Say(text, VoiceMode::WithFrame, std::move(action));
}

void AIController::TuLinOnlyVoice(const std::string& text, std::function<void()> action) {
    VoiceLine::Instance()->Say(text, VoiceMode::VoiceOnly, std::move(action));
}

void AIController::StartInteraction() { AIImplement::Instance()->ConnectToVesk(); }

void AIController::DragUpAIColumn(engine::GameObject* column) {
    if (column)
        engine::TweenManager::current().moveLocalY(*column, static_cast<float>(UIPositionData::Instance()->AIColumnUp),
                                                   0.5);
}

void AIController::DragDownColumn(engine::GameObject* column) {
    if (column)
        engine::TweenManager::current().moveLocalY(*column,
                                                   static_cast<float>(UIPositionData::Instance()->AIColumnDown), 0.5);
}

void AIController::ShowAIWrite(engine::GameObject* panel) {
    if (!panel) return;
    panel->setActive(true);
    auto& tw = engine::TweenManager::current();
    tw.moveLocalY(*panel, static_cast<float>(UIPositionData::Instance()->AIWriteUp), 0.5);
    if (auto* g = panel->getComponent<engine::CanvasGroup>()) {
        // Fades from the present alpha, not from 0, so showing a panel that is half faded out does
        // not make it jump.
        tw.value(g, g->alpha(), 1.0f, 0.5, [](engine::CanvasGroup& c, float a) { c.setAlpha(a); });
        g->setInteractable(true);
    }
}

void AIController::HideAIWrite(engine::GameObject* panel) {
    if (!panel) return;
    auto& tw = engine::TweenManager::current();
    // The panel may be destroyed during the half-second slide, so the completion holds it weakly.
    std::weak_ptr<engine::GameObject> w = panel->weak();
    tw.moveLocalY(*panel, static_cast<float>(UIPositionData::Instance()->AIWriteDown), 0.5).onComplete([w] {
        if (auto* p = engine::alive(w)) p->setActive(false);
    });
    if (auto* g = panel->getComponent<engine::CanvasGroup>()) {
        tw.value(g, g->alpha(), 0.0f, 0.5, [](engine::CanvasGroup& c, float a) { c.setAlpha(a); });
        // Input is cut at once, while the panel itself stays active until the slide ends;
        // otherwise it could still be pressed on its way out.
        g->setInteractable(false);
    }
}

void AIController::ShowAICallBack(engine::GameObject* frame) {
    if (frame) frame->setActive(true);
}

void AIController::HideAICallBack(engine::GameObject* frame) {
    if (!frame) return;
    frame->setActive(false);
    // Emptied so that the next showing does not start with the old text. A frame without this
    // label is still hidden.
    if (engine::GameObject* t = frame->find("Frame/viewport/content/Text"))
        if (auto* label = t->getComponent<engine::Text>()) label->setText("");
}

void AIController::SwitchAITalkSpaceStatus(int status, engine::GameObject* panel) {
    if (!panel) return;
    // Values other than 0 and 1 leave the panel as it is.
    if (status == 1) panel->setActive(true);
    if (status == 0) panel->setActive(false);
}

// ---- question quests --------------------------------------------------------------------------

namespace {

// Looked up afresh on each use and possibly null: the UI manager or the panel may not exist, and
// callers must allow for that.
engine::GameObject* questPanel() {
    auto* ui = AIUIManager::Instance();
    return ui ? engine::alive(ui->AIQuestMgr) : nullptr;
}

engine::Button* answerButton(engine::GameObject* panel, const char* path) {
    engine::GameObject* o = panel ? panel->find(path) : nullptr;
    return o ? o->getComponent<engine::Button>() : nullptr;
}

void setLabel(engine::GameObject* o, const std::string& text) {
    if (!o) return;
    if (auto* t = o->getComponentInChildren<engine::Text>(true)) t->setText(text);
}

std::string titleOf(const AIController::Json& j) {
    return j.is_object() && j.contains("title") ? engine::jsonText(j["title"]) : std::string();
}

}  // namespace

void AIController::AddAIQuest(const engine::Prefab& templ, engine::GameObject* container) {
    // Filled on first use; a list that already has entries is kept.
    if (quesAreaInfos.empty())
        quesAreaInfos = {{1.16f, 1.75f, 0.78f, 3.35f}, {-1.75f, -1.17f, 0.78f, 3.35f}, {-0.34f, 0.5f, 3.35f, 3.35f}};
    static std::mt19937 rng{std::random_device{}()};
    // The distribution includes both ends, so size - 1 is the last valid index: 0 to 2 for the
    // three default areas.
    const auto& area = quesAreaInfos[std::uniform_int_distribution<size_t>(0, quesAreaInfos.size() - 1)(rng)];
    const engine::Vec3 pos = area.getPos();
    // The record arrives through a callback, by which time the container may be gone. It is held
    // weakly and checked again in placeQuest, while the template and the position are copied.
    std::weak_ptr<engine::GameObject> where = container ? container->weak() : std::weak_ptr<engine::GameObject>();
    AIImplement::Instance()->LoadQuestData(
        [this, templ, where, pos](const Json& record) { placeQuest(templ, where, pos, record); });
}

void AIController::placeQuest(engine::Prefab templ, std::weak_ptr<engine::GameObject> container, engine::Vec3 pos,
                              const Json& record) {
    engine::GameObject* parent = engine::alive(container);
    if (!parent) {
        engine::Log::error("AddAIQuest>>> the question container is gone");
        return;
    }
    auto star = engine::instantiate(templ, parent);
    if (!star) {
        engine::Log::error("AddAIQuest>>> no question star template");
        return;
    }
    const std::string name = engine::jsonText(record["id"]);
    // The name is the link to the tap: TouchManager passes the tapped object's name to
    // onQuestionClick, which looks it up in both maps. Changing it here would leave the star
    // without its question.
    star->setName(name);
    ReBuildAnswerListeners();
    star->transform.localPosition = pos;
    // The star is owned by the scene, so the map keeps a weak reference that simply goes dead on
    // destruction. A second record with the same id replaces both entries.
    AIQuestContent[name] = star->weak();
    AIQuestData[name] = record;
}

void AIController::RemoveAIQuest() {
    engine::GameObject* panel = questPanel();
    // The panel's second child holds the stars, so the order of its children matters.
    engine::GameObject* container = panel ? panel->child(1) : nullptr;
    if (!container) return;
    // Tapped stars were made inactive in onQuestionClick; those still waiting for a tap are active
    // and stay.
    for (auto& c : container->children())
        if (c && !c->activeSelf()) engine::destroy(c.get());
}

void AIController::onQuestionClick(const std::string& quesName) {
    if (auto* mm = MusicManeger::Instance()) mm->PlayEffectClip(1);
    auto* ui = AIUIManager::Instance();
    if (auto it = AIQuestContent.find(quesName); it != AIQuestContent.end())
        if (engine::GameObject* star = engine::alive(it->second)) {
            if (ui) ui->temQuestGO = star->weak();
            // Hidden rather than destroyed here; RemoveAIQuest clears it away later.
            star->setActive(false);
        }
    auto rec = AIQuestData.find(quesName);
    if (rec == AIQuestData.end()) {
        engine::Log::error("onQuestionClick>>> no question ", quesName);
        return;
    }
    const Json& q = rec->second;
    // A missing id is passed on as a null value and ends in the same error branch as one that is
    // not a number.
    const auto id = engine::lenientInteger(q.contains("id") ? q["id"] : Json());
    if (!id) {
        engine::Log::error("onQuestionClick>>> the question id is not a number: ", quesName);
        return;
    }
    // Kept for onAnswer, since the buttons know their label but not the question.
    questId = int(*id);
    // An answer field that is missing or not an array becomes an empty list, and a missing entry
    // becomes an empty label: with one answer, yes gets its title and no is blank.
    const Json answers = q.contains("answer") && q["answer"].is_array() ? q["answer"] : Json::array();
    const std::string title = titleOf(q);
    engine::GameObject* panel = questPanel();
    SetAIQuestData(panel, title, answers.size() > 0 ? titleOf(answers[0]) : std::string(),
                   answers.size() > 1 ? titleOf(answers[1]) : std::string());
    ShowAIQuest(panel);
    AIImplement::Instance()->TuLinTTS(title, false);
}

void AIController::SetAIQuestData(engine::GameObject* panel, const std::string& question, const std::string& answerA,
                                  const std::string& answerB) {
    if (!panel) return;
    setLabel(panel->find("AIQ&A/Quest"), question);
    setLabel(panel->find("AIQ&A/yes"), answerA);
    setLabel(panel->find("AIQ&A/no"), answerB);
}

void AIController::ShowAIQuest(engine::GameObject* panel) {
    engine::GameObject* qa = panel ? panel->find("AIQ&A") : nullptr;
    if (!qa) {
        engine::Log::error("ShowAIQuest>>> no question panel");
        return;
    }
    if (auto* pm = PopupManager::Instance()) pm->AddUIInPopup(panel);
    // Activated before the fade, which starts from alpha 0 so that the panel does not flash at
    // full strength.
    qa->setActive(true);
    if (auto* g = qa->getComponent<engine::CanvasGroup>()) {
        g->setInteractable(true);
        g->setBlocksRaycasts(true);
        g->setAlpha(0);
        engine::TweenManager::current().value(g, 0.0f, 1.0f, 1.0,
                                              [](engine::CanvasGroup& c, float a) { c.setAlpha(a); });
    }
    // Idle interaction stays blocked while the question is up. HideAIQuest lifts this, so the two
    // calls must stay paired; the early return above comes before the block is set.
    if (auto* wi = IdleClock::Current()) {
        wi->askToSetBlock(true);
        wi->cancelWaitInteractFun();
    }
}

void AIController::HideAIQuest(engine::GameObject* panel) {
    engine::GameObject* qa = panel ? panel->find("AIQ&A") : nullptr;
    if (!qa) return;
    if (auto* pm = PopupManager::Instance()) pm->RemoveUIInPopup(panel, false);
    auto& tw = engine::TweenManager::current();
    if (auto* g = qa->getComponent<engine::CanvasGroup>()) {
        // Switched off before the fade, so a second press during that half second does not answer
        // again.
        g->setInteractable(false);
        g->setBlocksRaycasts(false);
        tw.value(g, g->alpha(), 0.0f, 0.5, [](engine::CanvasGroup& c, float a) { c.setAlpha(a); });
    }
    // A sequence, not a task of the conversation screen: a line said meanwhile stops that
    // screen's tasks and would leave the panel up and idle interaction blocked.
    std::weak_ptr<engine::GameObject> w = qa->weak();
    // The wait equals the fade time, so the panel goes inactive once it is invisible. Idle
    // interaction is released in the same callback, even if the panel has been destroyed by then.
    tw.sequence().appendInterval(0.5).appendCallback([w] {
        if (engine::GameObject* o = engine::alive(w)) o->setActive(false);
        if (auto* wi = IdleClock::Current()) {
            wi->askToSetBlock(false);
            wi->askToInvokeWaitInteract(0);
        }
    });
}

void AIController::ReBuildAnswerListeners() {
    engine::GameObject* panel = questPanel();
    for (auto [path, label] : {std::pair{"AIQ&A/yes", "A"}, std::pair{"AIQ&A/no", "B"}}) {
        engine::Button* b = answerButton(panel, path);
        if (!b) continue;
        // This runs for each star placed, on the same two buttons. Without the removal, after
        // three stars one press would call onAnswer three times.
        b->onClick.removeAllListeners();
        // An owned copy for the listener, which runs long after this loop has ended.
        const std::string l = label;
        b->onClick.addListener([this, l] { onAnswer(l); });
    }
}

void AIController::onAnswer(const std::string& label) {
    if (auto* mm = MusicManeger::Instance()) mm->PlayEffectClip(3);
    // The label is "A" for yes and "B" for no, and it is also what the backend receives together
    // with questId.
    questResult = label;
    HideAIQuest(questPanel());
    AIImplement::Instance()->UpdateQuestAnswer(questId, label);
    playAnswerEffect();
}

void AIController::playAnswerEffect() {
    auto* ui = AIUIManager::Instance();
    engine::GameObject* effect = ui ? engine::alive(ui->AIQuestEffect) : nullptr;
    if (effect) effect->setActive(true);
    std::weak_ptr<engine::GameObject> w = effect ? effect->weak() : std::weak_ptr<engine::GameObject>();
    // The thanks follow two seconds later and do not depend on the effect: with no effect object
    // the line is still said and the body rig still shown.
    engine::TweenManager::current().sequence().appendInterval(2).appendCallback([this, w] {
        TuLinWTV("Pibo收到你的回复啦!");
        // The effect may have been destroyed during the wait, hence the weak reference.
        if (engine::GameObject* e = engine::alive(w)) e->setActive(false);
        if (auto* body = Player_Body_Collider_Controller::Instance()) body->SwitchPibo(1);
    });
}

}  // namespace pibo
