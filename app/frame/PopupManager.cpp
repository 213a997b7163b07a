/*
 * Moves panels between their own parent and the shared popup canvas, shows the mask while panels
 * are there, and runs the toast. AddUIInPopup records a panel's parent, object and local position
 * under its name; RemoveUIInPopup and ReturnUIFromPopup use these records to put it back. The mask
 * goes off again once the popup canvas has no children left. Init has to run before ToastMsg can
 * show anything, because it creates the toast object that ToastIE switches on and off.
 */
#include "app/frame/PopupManager.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/log/Log.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace pibo {

using engine::GameObject;

void PopupManager::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("PopupCanvas", PopupCanvas)("PopupMaskCanvas", PopupMaskCanvas);
}

// Forgets earlier panel records before it looks for the canvas, so they are gone even when the
// toast cannot be made.
void PopupManager::Init() {
    temParentList.clear();
    temGOList.clear();
    homePositions_.clear();
    auto& eng = engine::Engine::current();
    GameObject* canvas = eng.scenes().find("MainCanvas");
    if (!canvas) {
        engine::Log::error("PopupManager>>> no MainCanvas in the scene");
        return;
    }
    auto toast = eng.resources().instantiate("Prefabs/ToastGO", canvas);
    if (!toast) {
        engine::Log::error("PopupManager>>> Prefabs/ToastGO is missing");
        return;
    }
    toast->setActive(false);
    toastGO = toast->weak();
}

GameObject* PopupManager::mask() const {
    GameObject* m = engine::alive(PopupMaskCanvas);
    return m ? m->child(0) : nullptr;
}

void PopupManager::AddUIInPopup(GameObject* panel) {
    GameObject* canvas = engine::alive(PopupCanvas);
    if (!panel || !canvas) return;
    const std::string& name = panel->name();
    // The first add under a name wins: adding a panel that is already in the popup canvas must not
    // record that canvas as its home.
    if (!temGOList.count(name)) {
        temParentList[name] = panel->parent() ? panel->parent()->weak() : std::weak_ptr<GameObject>();
        temGOList[name] = panel->weak();
        homePositions_[name] = panel->transform.localPosition;
    }
    if (GameObject* m = mask()) m->setActive(true);
    panel->setParent(canvas, false);  // keeps its local layout
}

void PopupManager::RemoveUIInPopup(GameObject* panel, bool isDestroy) {
    if (!panel || temGOList.empty()) return;
    const std::string name = panel->name();
    auto it = temGOList.find(name);
    if (it == temGOList.end()) return;
    GameObject* stored = engine::alive(it->second);
    GameObject* parent = engine::alive(temParentList[name]);
    // The screen position is kept here, so the local position generally changes; ReturnUIFromPopup
    // corrects that afterwards. A parent that has died, or was not there, is passed as null.
    if (stored) engine::RectTransform::reparentKeepingScreenPosition(*stored, parent);
    // Despite its name, the flag destroys no object: it drops the records, so the next add takes
    // the parent and position afresh. With false, the first ones stay in force.
    if (isDestroy) {
        temGOList.erase(name);
        temParentList.erase(name);
        homePositions_.erase(name);
    }
    hideMaskWhenEmpty();
}

void PopupManager::ReturnUIFromPopup(GameObject* panel) {
    if (!panel) return;
    const std::string name = panel->name();
    const auto home = homePositions_.find(name);
    // The object is compared too, so another panel with the same name does not get this position.
    // The iterator stays valid through the next call because false erases nothing.
    const bool stored = home != homePositions_.end() && engine::alive(temGOList[name]) == panel;
    RemoveUIInPopup(panel, false);
    if (stored) panel->transform.localPosition = home->second;
}

void PopupManager::hideMaskWhenEmpty() {
    GameObject* canvas = engine::alive(PopupCanvas);
    if (canvas && canvas->childCount() == 0)
        if (GameObject* m = mask()) m->setActive(false);
}

// Changes the colour alone: black at 0.7 alpha for NORMAL, 0 otherwise. Whether the mask is active
// is decided by adding and removing panels.
void PopupManager::changeMaskDisplay(MaskDisplayMode mode) {
    GameObject* m = mask();
    auto* img = m ? m->getComponent<engine::Image>() : nullptr;
    if (!img) return;
    img->setColor({0, 0, 0, mode == MaskDisplayMode::NORMAL ? 0.7f : 0.0f});
}

void PopupManager::ToastMsg(const std::string& msg) {
    stopTask(toastTask);  // one toast at a time: the new one replaces the old at once
    toastTask = startTask(ToastIE(msg));
}

// Takes the text by value because the task outlives the caller's string.
engine::FrameTask PopupManager::ToastIE(std::string msg) {
    GameObject* toast = engine::alive(toastGO);
    if (!toast) {
        engine::Log::warning("PopupManager>>> toast not initialised: ", msg);
        co_return;
    }
    if (auto* text = toast->getComponentInChildren<engine::Text>(true)) text->setText(msg);
    toast->setActive(true);
    engine::Engine::current().events().record("toast", {{"text", msg}});
    co_await engine::seconds(kToastSeconds);
    // Looked up again, as the toast may have been destroyed during the wait.
    if (GameObject* t = engine::alive(toastGO)) t->setActive(false);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::PopupManager)
