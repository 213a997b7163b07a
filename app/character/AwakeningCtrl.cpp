/*
 * Creates a popup from a template, shows it with a text that is also spoken, and reports the click
 * on its button to listeners. The view is built at start and reused; show goes through ensureView
 * too, so it also works before start or after the view was destroyed. The click first takes the
 * popup down and then runs the listeners.
 */
#include "app/character/AwakeningCtrl.h"

#include "app/frame/LineSpeaker.h"
#include "app/frame/PopupManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/log/Log.h"
#include "engine/ui/Text.h"

namespace pibo {

using engine::GameObject;

void AwakeningCtrl::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("ViewFB", ViewFB)("talk", talk);
}

void AwakeningCtrl::start() { ensureView(); }

GameObject* AwakeningCtrl::ensureView() {
    if (GameObject* v = engine::alive(view)) return v;
    // Kept under this manager, which draws nothing, while it is not in the popup layer.
    auto v = engine::instantiate(ViewFB, gameObject());
    if (!v) {
        engine::Log::error("AwakeningCtrl>>> no awakening popup template");
        return nullptr;
    }
    v->setActive(false);
    view = v;
    GameObject* btn = v->find("btn_yes");
    auto* button = btn ? btn->getComponent<engine::Button>() : nullptr;
    // A popup without the button is logged but still returned, so it can be shown though this code
    // finds nothing to click.
    if (button)
        okBtn = std::static_pointer_cast<engine::Button>(button->shared_from_this());
    else
        engine::Log::error("AwakeningCtrl>>> the popup has no btn_yes");
    return v.get();
}

void AwakeningCtrl::show() { show(talk); }

void AwakeningCtrl::show(const std::string& text) {
    GameObject* v = ensureView();
    if (v) {
        v->setActive(true);
        if (auto* popups = PopupManager::Instance()) popups->AddUIInPopup(v);
        v->transform.localPosition = {0, 200, 0};
        if (GameObject* t = v->find("Text"))
            if (auto* label = t->getComponent<engine::Text>()) label->setText(text);
    }
    // The text is spoken even when no popup could be created.
    if (auto* ui = LineSpeaker::Current()) ui->PlayTuLinVoice(text, VoiceMode::VoiceOnly);
}

bool AwakeningCtrl::isShowing() const {
    GameObject* v = engine::alive(view);
    // A view that is switched on under an inactive parent counts as not showing.
    return v && v->activeInHierarchy();
}

int AwakeningCtrl::OnComplete(std::function<void()> action) { return evt.addListener(std::move(action)); }

void AwakeningCtrl::Remove_OnComplete(int id) { evt.removeListener(id); }

void AwakeningCtrl::onOkClick() {
    if (GameObject* v = engine::alive(view)) {
        if (auto* popups = PopupManager::Instance()) popups->RemoveUIInPopup(v, false);
        v->setActive(false);
    }
    // Invoked after the view is down, so a listener that calls show again does not have its popup
    // hidden by the lines above.
    evt.invoke();
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::AwakeningCtrl)
ENGINE_HANDLER(pibo::AwakeningCtrl, onOkClick)
