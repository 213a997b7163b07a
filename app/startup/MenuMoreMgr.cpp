/*
 * Opens and closes a menu panel through the popup manager and passes the chosen entry to
 * ReturnToApp. SwitchInterface() ends in onClose(), which closes through
 * SwitchReLoginStatus(false), so both ways of closing share one path.
 */
#include "app/startup/MenuMoreMgr.h"

#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"

namespace pibo {

void MenuMoreMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("content", content)("loginContents", loginContents)("toggleBtn", toggleBtn);
}

void MenuMoreMgr::SwitchReLoginStatus(bool isOn) {
    auto* panel = engine::alive(content);
    auto* pm = PopupManager::Instance();
    if (isOn) {
        for (auto& w : loginContents)
            if (auto* o = engine::alive(w)) o->setActive(true);
        if (panel && pm) pm->AddUIInPopup(panel);
    } else {
        // Closing mirrors opening in reverse: the panel leaves the popup first, then its contents
        // are switched off.
        if (panel && pm) pm->ReturnUIFromPopup(panel);
        for (auto& w : loginContents)
            if (auto* o = engine::alive(w)) o->setActive(false);
    }
}

void MenuMoreMgr::onClose() {
    SwitchReLoginStatus(false);
    // The toggle is cleared without its change event, since the menu has already been closed by
    // the call above.
    if (auto* t = engine::alive(toggleBtn)) t->setIsOnWithoutNotify(false);
}

void MenuMoreMgr::SwitchInterface(int pos) {
    if (auto* m = MusicManeger::Instance()) m->PlayEffectClip(3);
    ReturnToApp::Instance()->jumpMain(pos);
    onClose();
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::MenuMoreMgr)
ENGINE_HANDLER(pibo::MenuMoreMgr, SwitchReLoginStatus)
ENGINE_HANDLER(pibo::MenuMoreMgr, onClose)
ENGINE_HANDLER(pibo::MenuMoreMgr, SwitchInterface)
