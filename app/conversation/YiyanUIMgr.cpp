/*
 * Passes chat turns to one YiyanController and runs the timed super-brain mode. inSuperTalk shows
 * the popup, sets SUPER_TALK and starts a countdown; outSuperTalk undoes all three, called either
 * by the countdown or through its handler. The popup is held weakly, so each use first checks that
 * it is still alive.
 */
#include "app/conversation/YiyanUIMgr.h"

#include "app/conversation/AIImplement.h"
#include "app/conversation/AIUIManager.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "engine/anim/Animator.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

void YiyanUIMgr::Init() {
    yiyanController = std::make_unique<YiyanController>();
    // Emptied first and named only after the template has loaded. If loading fails, chat still
    // works and inSuperTalk turns the mode on without a popup.
    yiyan = {};
    if (!engine::Engine::current().resources().loadPrefab(kPopupTemplate)) {
        engine::Log::error("YiyanUIMgr>>>Init: the super-brain popup ", kPopupTemplate, " could not be loaded");
        return;
    }
    yiyan.resource = kPopupTemplate;
}

void YiyanUIMgr::YiyanPlugin(const std::string& text) {
    if (auto* ui = AIUIManager::Instance()) {
        ui->clearText();
        ui->KillTextTweens();
    }
    // Lets a turn start even when Init has not run.
    if (!yiyanController) yiyanController = std::make_unique<YiyanController>();
    yiyanController->YiyanChatPlguin(text);
}

void YiyanUIMgr::StopChat() {
    if (yiyanController) yiyanController->StopChat();
}

void YiyanUIMgr::closePopup() {
    if (engine::GameObject* p = engine::alive(tem_yiyan)) {
        // Taken off the popup manager while the object still exists, then destroyed.
        if (auto* pm = PopupManager::Instance()) pm->RemoveUIInPopup(p, true);
        p->destroy();
    }
}

void YiyanUIMgr::inSuperTalk() {
    if (AIImplement::Level() <= 3) return;
    // One popup at a time: a second press replaces the first.
    closePopup();
    engine::GameObject* canvas = engine::Engine::current().scenes().findWithTag("MainCanvas");
    if (auto popup = yiyan.empty() ? nullptr : engine::instantiate(yiyan, canvas)) {
        popup->transform.localPosition = {};
        tem_yiyan = popup->weak();
        if (auto* pm = PopupManager::Instance()) pm->AddUIInPopup(popup.get());
    }
    if (auto* mm = MusicManeger::Instance()) mm->PlayEffectClip(7);
    // The delayed calls keep this press's popup rather than reading tem_yiyan, which a second
    // press points at a new one. A popup destroyed meanwhile is skipped by the alive checks.
    std::weak_ptr<engine::GameObject> w = tem_yiyan;
    invoke("yiyanDes", 2, [this, w] {
        if (engine::GameObject* p = engine::alive(w))
            if (auto* a = p->getComponent<engine::Animator>()) a->play("yiyanframe");
        YiyanDes();
        invoke("yiyanPopup", 4, [w] {
            if (engine::GameObject* p = engine::alive(w))
                if (auto* pm = PopupManager::Instance()) pm->RemoveUIInPopup(p, true);
        });
    });
    GlobalConfig::Instance()->SUPER_TALK = 1;
    // A second press restarts the full time; with the old countdown still running, both would add
    // to time_ and the mode would end early.
    stopTask(countdown_);
    time_ = 0;
    countdown_ = startTask(tenCountdown());
}

void YiyanUIMgr::YiyanDes() {
    if (auto* ui = AIUIManager::Instance())
        ui->PlayTuLinVoice("开启超脑模式~!,在超脑模式期间Pibo会比平时更聪明喔", VoiceMode::WithFrame);
}

engine::FrameTask YiyanUIMgr::tenCountdown() {
    // Counts in steps of 5, so 600 seconds take 120 waits; the logged value is the one before the
    // step.
    while (time_ < kSuperTalkSeconds) {
        co_await engine::seconds(5);
        engine::Log::log("当前时间: ", time_);
        time_ += 5;
    }
    co_await engine::nextFrame();
    outSuperTalk();
}

void YiyanUIMgr::outSuperTalk() {
    GlobalConfig::Instance()->SUPER_TALK = 0;
    stopTask(countdown_);
    time_ = 0;
    closePopup();
    if (auto* ui = AIUIManager::Instance()) ui->PlayTuLinVoice("超脑模式已关闭~!", VoiceMode::WithFrame);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::YiyanUIMgr)
ENGINE_HANDLER(pibo::YiyanUIMgr, inSuperTalk)
ENGINE_HANDLER(pibo::YiyanUIMgr, outSuperTalk)
