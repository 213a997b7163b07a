/*
 * Drives the background switcher: it restores the saved sky, handles the panel's choices and opens
 * and closes the panel. The shared controller holds the shown index and does the drawing, so Init
 * must run before any call that shows or saves a sky; ready() guards those calls. Picking an
 * ordinary option is a preview, and UpdateBG makes it permanent, while the time-of-day option is
 * handed to SetupBgByTimeCtrl. The handlers at the end let scene controls call these methods by
 * name.
 */
#include "app/routine/SwitchBGMgr.h"

#include "app/frame/LineSpeaker.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/SetupBgByTimeCtrl.h"
#include "app/routine/SwitchBGImplement.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/device/Device.h"
#include "engine/log/Log.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"

namespace pibo {

namespace {

void switchSound() {
    if (auto* m = MusicManeger::Instance()) m->PlayEffectClip(SwitchBGMgr::kSwitchSound);
}

constexpr float kPanelHiddenY = 50;

}  // namespace

void SwitchBGMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("switchGO", switchGO);
}

void SwitchBGMgr::Init() {
    controller = SwitchBGController::Instance();
    controller->Load();
}

// Turns a call made before Init into a log entry and a false result; callers then skip the
// controller, which is still null. `what` names the calling method in the log.
bool SwitchBGMgr::ready(const char* what) const {
    if (controller) return true;
    engine::Log::error("SwitchBGMgr>>>", what, " before Init");
    return false;
}

// The panel reference is weak and the icon is looked up by path on each call, so a missing panel,
// icon or image ends in one log entry. Level 3 gets the locked sprite, level 4 the open one.
void SwitchBGMgr::SetupIcon(int level) {
    engine::GameObject* panel = engine::alive(switchGO);
    engine::GameObject* icon = panel ? panel->find(kTimeOfDayIcon) : nullptr;
    auto* image = icon ? icon->getComponent<engine::Image>() : nullptr;
    if (!image) {
        engine::Log::error("SwitchBGMgr>>>SetupIcon: no time-of-day icon image at ", kTimeOfDayIcon);
        return;
    }
    image->setSprite(level >= kTimeOfDayLevel ? kIconSprite : kLockedIconSprite);
}

void SwitchBGMgr::restoreBg(int level) {
    if (!ready("restoreBg")) return;
    // A saved index outside the list (an old or damaged value) counts as background 0.
    controller->index_ = SwitchBGController::SavedIndex();
    // Any sky other than the time-of-day one is open at every level. A saved index of 7, for
    // example, is shown directly whatever the level.
    if (controller->index_ != SwitchBGController::kTimeOfDayIndex) {
        controller->SwitchBG(controller->index_);
    } else if (level >= kTimeOfDayLevel) {
        // 0 means never saved; any other value outside 1..3 is unusable and falls back the same way.
        int type = engine::Engine::current().settings().getInt(SwitchBGImplement::kTypeKey, 0);
        // The type must lie in 1..3 because it selects one of the three sky types. A stored 0 or 7
        // becomes 1, while 2 is kept.
        if (type < 1 || type > SwitchBGController::kTypeCount) type = 1;
        controller->SwitchBG(SwitchBGController::kTimeOfDayIndex, type);
    } else {
        // Below level 4 background 0 stands in for the saved time-of-day sky. The one-argument
        // form does not save, so the stored choice is kept and applies again once the level is
        // high enough.
        controller->SwitchBG(0);
    }
}

void SwitchBGMgr::SwitchBG(int bgIndex) {
    if (!ready("SwitchBG")) return;
    // The time-of-day option never reaches the plain switch below. A missing UserFirstInfo counts
    // as too low a level, so the player hears the level 4 notice and the sky stays as it is. From
    // level 4 on, the device's local time decides the sky.
    if (bgIndex == SwitchBGController::kTimeOfDayIndex) {
        auto* first = UserFirstInfo::Instance();
        if (!first || first->level < kTimeOfDayLevel) {
            if (auto* ui = LineSpeaker::Current()) ui->PlayTuLinVoice("需要升级到4级才能使用", VoiceMode::WithFrame);
            return;
        }
        if (auto* byTime = SetupBgByTimeCtrl::Instance())
            byTime->setup(engine::Engine::current().device().localTime());
        else
            engine::Log::error("SwitchBGMgr>>>no SetupBgByTimeCtrl in the scene for the time-of-day sky");
        return;
    }
    switchSound();
    controller->SwitchBG(bgIndex);
}

void SwitchBGMgr::SwitchBG(int bgIndex, int type) {
    if (!ready("SwitchBG")) return;
    switchSound();
    controller->SwitchBG(bgIndex, type);
}

// The panel closes even when there is no controller to save through, so the player is not left
// with it open.
void SwitchBGMgr::UpdateBG() {
    if (ready("UpdateBG")) controller->UpdateBG();
    TurnOffSwitchInterface();
}

int SwitchBGMgr::getIndex() const { return controller ? controller->index_ : 0; }

void SwitchBGMgr::TurnOnSwitchInterface() {
    switchSound();
    engine::GameObject* panel = engine::alive(switchGO);
    if (!panel) {
        engine::Log::error("SwitchBGMgr>>>no switcher panel");
        return;
    }
    panel->setActive(true);
    if (auto* group = panel->getComponent<engine::CanvasGroup>()) {
        group->setInteractable(true);
        group->setBlocksRaycasts(true);
        engine::tweens().valueTo(
            group, [](const engine::CanvasGroup& g) { return g.alpha(); },
            [](engine::CanvasGroup& g, float a) { g.setAlpha(a); }, 1.0f, 1.0);
    }
    engine::tweens().moveLocalY(*panel, 0, 1.0);
    if (auto* popups = PopupManager::Instance()) popups->AddUIInPopup(panel);
    // While the panel is open, waiting interactions are blocked and the pending one is cancelled.
    // TurnOffSwitchInterface lifts the block and asks for the wait again, so the two calls belong
    // together.
    if (auto* wait = WaitInteractMgr::Instance()) {
        wait->askToSetBlock(true);
        wait->cancelWaitInteractFun();
    }
}

void SwitchBGMgr::TurnOffSwitchInterface() {
    // A missing panel skips only the visual part. The sound and the release of the interaction
    // block below still happen, which keeps a lost panel from leaving interactions blocked.
    if (engine::GameObject* panel = engine::alive(switchGO)) {
        if (auto* group = panel->getComponent<engine::CanvasGroup>()) {
            group->setInteractable(false);
            group->setBlocksRaycasts(false);
            engine::tweens().valueTo(
                group, [](const engine::CanvasGroup& g) { return g.alpha(); },
                [](engine::CanvasGroup& g, float a) { g.setAlpha(a); }, 0.0f, 0.5);
        }
        engine::tweens().moveLocalY(*panel, kPanelHiddenY, 0.5);
        if (auto* popups = PopupManager::Instance()) popups->RemoveUIInPopup(panel, true);
        panel->setActive(false);
    }
    switchSound();
    if (auto* wait = WaitInteractMgr::Instance()) {
        wait->askToSetBlock(false);
        wait->askToInvokeWaitInteract(0);
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::SwitchBGMgr)
ENGINE_HANDLER(pibo::SwitchBGMgr, UpdateBG)
ENGINE_HANDLER(pibo::SwitchBGMgr, TurnOnSwitchInterface)
ENGINE_HANDLER(pibo::SwitchBGMgr, TurnOffSwitchInterface)

namespace {
// The panel's options name one background each; the two-argument form is for code only.
const bool kSwitchBGHandler =
    (engine::HandlerRegistry::instance().add(
         "SwitchBGMgr.SwitchBG", engine::adaptHandler<pibo::SwitchBGMgr>(
                                     static_cast<void (pibo::SwitchBGMgr::*)(int)>(&pibo::SwitchBGMgr::SwitchBG))),
     true);
}  // namespace
