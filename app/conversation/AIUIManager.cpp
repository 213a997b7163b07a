#include "app/conversation/AIUIManager.h"

#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/log/Log.h"
#include "engine/ui/Text.h"

namespace pibo {

using engine::GameObject;

void AIUIManager::serialize(engine::FieldBinder& b) {
    b("AIBG", AIBG)("AIWriteSpace", AIWriteSpace)("CallBack", CallBack)("AITalkSpace", AITalkSpace)("icons", icons)(
        "LoadViewFB", LoadViewFB)("PartialResultFB", PartialResultFB);
}

void AIUIManager::Init() {
    GameObject* canvas = engine::Engine::current().scenes().findWithTag("MainCanvas");
    if (!engine::alive(_loadView) && !LoadViewFB.empty())
        if (auto v = engine::instantiate(LoadViewFB, canvas)) {
            v->setActive(false);
            _loadView = v->weak();
        }
    if (!engine::alive(_partialResult) && !PartialResultFB.empty())
        if (auto v = engine::instantiate(PartialResultFB, canvas)) {
            v->setActive(false);
            _partialResult = v->weak();
        }
}

GameObject* AIUIManager::replyText() const {
    GameObject* cb = engine::alive(CallBack);
    return cb ? cb->find("Frame/viewport/content/Text") : nullptr;
}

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

void AIUIManager::clearText() {
    if (GameObject* t = replyText())
        if (auto* text = t->getComponent<engine::Text>()) text->setText("");
}

bool AIUIManager::IsAIWriteOpening() const {
    GameObject* w = engine::alive(AIWriteSpace);
    return w && w->activeSelf();
}

void AIUIManager::ShowLoading() {
    GameObject* v = engine::alive(_loadView);
    if (!v) return;
    v->setActive(true);
    if (auto* pm = PopupManager::Instance()) pm->AddUIInPopup(v);
    v->transform.localPosition = {};
    v->transform.localScale = {1, 1, 1};
}

void AIUIManager::CloseLoading() {
    GameObject* v = engine::alive(_loadView);
    if (!v) return;
    if (auto* pm = PopupManager::Instance()) pm->RemoveUIInPopup(v, true);
    v->setActive(false);
}

void AIUIManager::PlayTuLinVoice(const std::string& text, int mode) {
    if (mode != 1) {
        SwitchAICallBack(1);
        if (GameObject* t = replyText())
            if (auto* label = t->getComponent<engine::Text>()) label->setText(text);
    }
    engine::Engine::current().events().record("say", {{"text", text}, {"frame", mode != 1}, {"spoken", false}});
    // Speaking the line needs the synthesis voices, which the app does not have yet.
    engine::Log::warning("PlayTuLinVoice>>> no speech synthesis for: ", text);
}

void AIUIManager::showUI(bool b) {
    for (auto& w : icons)
        if (GameObject* o = engine::alive(w)) o->setActive(b);
}

void AIUIManager::setupHabitIcon(int isDK) {
    GameObject* first = icons.empty() ? nullptr : engine::alive(icons.front());
    GameObject* dot = first ? first->find("dot") : nullptr;
    if (!dot) return;
    dot->setActive(isDK > 0);
    if (GameObject* t = dot->find("Text"))
        if (auto* text = t->getComponent<engine::Text>()) text->setText(isDK < 100 ? std::to_string(isDK) : "99+");
}

void AIUIManager::SwitchInterface(int pos) {
    if (auto* m = MusicManeger::Instance()) m->PlayEffectClip(3);
    ReturnToApp::Instance()->jumpMain(pos);
}

void AIUIManager::TurnToVesk_HabitFunc() { ReturnToApp::Instance()->jumpMain(2); }

}  // namespace pibo

ENGINE_COMPONENT(pibo::AIUIManager)
ENGINE_HANDLER(pibo::AIUIManager, SwitchInterface)
ENGINE_HANDLER(pibo::AIUIManager, TurnToVesk_HabitFunc)
