/*
 * Runs the settings menu: the toggle fades its entries in and out, and the buttons lead to a
 * re-login, a reload or a host screen. A re-login is confirmed through a panel that
 * InterruptFromLogin() lends to the popup layer and CancelInterrupt() takes back. The panel is
 * remembered by a weak reference between the two calls, so cancelling has an effect only after the
 * panel has been opened.
 */
#include "app/startup/SettingManager.h"

#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/startup/LoadMgr.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"

namespace pibo {

namespace {
// Runs during static initialisation, before any SettingManager exists, so a function is registered
// instead of a pointer. It returns null while the scene has no menu.
const bool kSettingIcons = SettingIcons::Provide([]() -> SettingIcons* { return SettingManager::Instance(); });
}  // namespace

using engine::GameObject;

void SettingManager::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("settingIcon", settingIcon)("settingContents", settingContents);
}

void SettingManager::SwitchSettingStatus(bool isOn) {
    auto& tweens = engine::TweenManager::current();
    for (auto& w : settingContents) {
        GameObject* o = engine::alive(w);
        auto* group = o ? o->getComponent<engine::CanvasGroup>() : nullptr;
        if (!group) continue;
        // Touch handling changes at once while the fade still runs, so a closing entry cannot be
        // pressed and an opening one already can.
        group->setInteractable(isOn);
        group->setBlocksRaycasts(isOn);
        // Without this, a quick on and off would leave two fades writing the same alpha. The new
        // one starts from the current value: closing at 0.4 runs from 0.4 to 0.
        tweens.killTweensOf(group);
        tweens.value(group, group->alpha(), isOn ? 1.0f : 0.0f, isOn ? 1.0f : 0.5f,
                     [](engine::CanvasGroup& g, float a) { g.setAlpha(a); });
    }
}

void SettingManager::showUI(bool show) {
    auto* toggle = engine::alive(settingIcon);
    if (!toggle) return;
    toggle->gameObject()->setActive(show);
    // The entries follow only if the menu was open. Hiding does not change the toggle, so an open
    // menu comes back open and a closed one stays closed.
    if (toggle->isOn()) SwitchSettingStatus(show);
}

void SettingManager::ReLoginBtn() { ReturnToApp::Instance()->JumpLogin(); }

void SettingManager::ReLoadScene() {
    if (auto* l = LoadMgr::Instance()) l->ShowLoadProcess("officalScene");
}

// Caches the panel on first use. With no children it returns null and stores nothing, so the next
// call looks again.
GameObject* SettingManager::confirmPanel() {
    if (GameObject* c = engine::alive(confirm_)) return c;
    GameObject* last = gameObject()->childCount() ? gameObject()->child(gameObject()->childCount() - 1) : nullptr;
    if (last) confirm_ = last->weak();
    return last;
}

void SettingManager::InterruptFromLogin() {
    GameObject* confirm = confirmPanel();
    if (!confirm) return;
    confirm->setActive(true);
    // Closes the entries but leaves the toggle on; CancelInterrupt() brings it back in line.
    SwitchSettingStatus(false);
    if (auto* pm = PopupManager::Instance()) pm->AddUIInPopup(confirm);
}

void SettingManager::CancelInterrupt() {
    GameObject* confirm = engine::alive(confirm_);
    if (!confirm) return;
    if (auto* pm = PopupManager::Instance()) pm->ReturnUIFromPopup(confirm);
    confirm->setActive(false);
    // The entries are already closed, so the toggle is corrected silently instead of running its
    // handlers again.
    if (auto* toggle = engine::alive(settingIcon)) toggle->setIsOnWithoutNotify(false);
}

void SettingManager::SwitchInterface(int pos) {
    if (auto* m = MusicManeger::Instance()) m->PlayEffectClip(3);
    ReturnToApp::Instance()->jumpMain(pos);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::SettingManager)
ENGINE_HANDLER(pibo::SettingManager, SwitchSettingStatus)
ENGINE_HANDLER(pibo::SettingManager, ReLoginBtn)
ENGINE_HANDLER(pibo::SettingManager, ReLoadScene)
ENGINE_HANDLER(pibo::SettingManager, InterruptFromLogin)
ENGINE_HANDLER(pibo::SettingManager, CancelInterrupt)
ENGINE_HANDLER(pibo::SettingManager, SwitchInterface)
