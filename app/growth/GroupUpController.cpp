/*
 * Stages the rise to the next level as one coroutine: refuse or begin, play the timeline, swap the
 * models, cheer, show a banner, then give the screen back. The stages are paced by fixed waits,
 * 15.5 seconds in all, and a missing scene object is logged without stopping the sequence. The
 * manager's ISUPDATING flag and the idle clock's block are set before the first wait and undone on
 * both ways out. The write to the backend runs beside the show as its own task: the controller's
 * level rises with the model, the player data's level text only after a reply with SUCCESS.
 */
#include "app/growth/GroupUpController.h"

#include <string>

#include "app/frame/BackendApi.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/IdleClock.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "app/growth/GroupUIManager.h"
#include "app/growth/PlayerInfo.h"
#include "engine/anim/Camera.h"
#include "engine/anim/PlayableDirector.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/log/Log.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"

namespace pibo {

using engine::GameObject;

namespace {

// Compared with the level to be reached: from 4 the test is 5 > 5 and the evolution runs, from 5
// or 6 it is refused. This limit does not follow levelCount(), which can be 6.
constexpr int kTopLevel = 5;            // the evolution ends at the level-5 model
constexpr int kEvolutionMask = 1 << 8;  // the camera shows only Pibo's layer while it evolves
const char* kLevelPicture = "Textures/GroupSystem/level-";

void speak(const std::string& line) {
    if (auto* ui = LineSpeaker::Current())
        ui->PlayTuLinVoice(line, VoiceMode::VoiceOnly);
    else
        engine::Log::error("GroupUpController>>> no AIUIManager to speak: ", line);
}

// Blocking comes before the cancel, and releasing only lifts the block. The end of the evolution
// therefore asks for the idle wait itself.
void holdIdle(bool hold) {
    auto* wait = IdleClock::Current();
    if (!wait) return;
    wait->askToSetBlock(hold);
    if (hold) wait->cancelWaitInteractFun();
}

GameObject* mainCanvas() { return engine::Engine::current().scenes().find("MainCanvas"); }

// The main canvas stops or starts taking input and fades to `alpha` in one second.
void fadeMainCanvas(float alpha) {
    GameObject* canvas = mainCanvas();
    auto* group = canvas ? canvas->getComponent<engine::CanvasGroup>() : nullptr;
    if (!group) {
        engine::Log::error("GroupUpController>>> MainCanvas has no canvas group");
        return;
    }
    // Input switches at once while the fade takes its second, so a fade to 0 stops taps before the
    // canvas has visibly gone.
    const bool on = alpha > 0;
    group->setInteractable(on);
    group->setBlocksRaycasts(on);
    engine::tweens().valueTo(
        group, [](const engine::CanvasGroup& g) { return g.alpha(); },
        [](engine::CanvasGroup& g, float a) { g.setAlpha(a); }, alpha, 1.0);
}

void setCameraMask(int32_t mask) {
    if (auto* cam = engine::Camera::main())
        cam->setCullingMask(mask);
    else
        engine::Log::error("GroupUpController>>> no main camera");
}

// A null banner, a wrong path and an object without an image all end in the same log line. Level 3
// gives "Textures/GroupSystem/level-3".
void setPicture(GameObject* banner, const char* path, int level) {
    GameObject* o = banner ? banner->find(path) : nullptr;
    if (auto* img = o ? o->getComponent<engine::Image>() : nullptr)
        img->setSprite(kLevelPicture + std::to_string(level));
    else
        engine::Log::error("GroupUpController>>> the banner has no image ", path);
}

}  // namespace

GroupUpController::GroupUpController() {
    auto* info = PlayerInfo::Instance();
    // Empty or non-numeric text makes atoi return 0, which is raised to 1; "3" gives 3. With no
    // player data the level stays at its default of 1.
    if (auto* d = info ? info->playerData() : nullptr) curLevel = std::max(1, std::atoi(d->level.c_str()));
    maxLevelLenth = levelCount();
}

int GroupUpController::levelCount() {
    return engine::Engine::current().settings().getInt("isCustomSchool", 0) != 0 ? 6 : 5;
}

// Being static with `self` taken by value, the coroutine frame owns a share of the controller
// across the waits. `mgr` is a plain pointer, so the task has to run on that manager and end with
// it.
engine::FrameTask GroupUpController::UpdateLevelIE(std::shared_ptr<GroupUpController> self, GroupUIManager* mgr,
                                                   std::function<void()> action) {
    mgr->ISUPDATING = true;
    holdIdle(true);
    const bool updatable = GlobalConfig::Instance()->isUpdatable;
    // Missing energy is answered first: at level 5 with isUpdatable false, the energy line is
    // spoken, not the top-level one.
    if (!updatable || self->curLevel + 1 > kTopLevel) {
        speak(updatable ? "已经是最高级" : "能量不足,还不能升级呢!");
        // This early way out must undo the flag and the idle block itself, since the closing stage
        // is never reached.
        mgr->ISUPDATING = false;
        holdIdle(false);
        co_return;
    }

    speak("能量补充完毕,Pibo正在进化");
    setCameraMask(kEvolutionMask);
    if (auto* music = MusicManeger::Instance()) music->toggleMusic(false);
    fadeMainCanvas(0);
    GameObject* timeline = engine::Engine::current().scenes().find("player1-5/UpdateTimeLine");
    if (auto* director = timeline ? timeline->getComponent<engine::PlayableDirector>() : nullptr)
        director->play();
    else
        engine::Log::error("GroupUpController>>> no timeline UpdateTimeLine under player1-5");
    // The wait is a fixed time and does not ask the director whether it has finished. A timeline
    // of another length needs kTimelineSeconds changed with it.
    co_await engine::seconds(kTimelineSeconds);

    // Kept because the banner still needs the old number after curLevel has moved: from 2 to 3,
    // the left picture is level 2 and the right one level 3.
    const int oldLevel = self->curLevel;
    if (GameObject* old = mgr->levelModel(oldLevel)) old->setActive(false);
    self->curLevel = oldLevel + 1;
    GameObject* model = mgr->levelModel(self->curLevel);
    if (model)
        model->setActive(true);
    else
        engine::Log::error("GroupUpController>>> no model for level ", self->curLevel);
    co_await engine::seconds(kNewModelSeconds);

    // Looked up again because the model may have been destroyed during the wait, which would leave
    // the earlier pointer dangling.
    model = mgr->levelModel(self->curLevel);
    EmotionPlayer::Current()->EmotionSwitch(model ? model->child(0) : nullptr, "happy-happy3", 0);
    // Started on the manager and not awaited, so a slow or failed request cannot stretch the cheer
    // and banner stages.
    mgr->startTask(UpdateLevelToServerIE(self->curLevel));
    co_await engine::seconds(kCheerSeconds);

    speak("Pibo进化成功!");
    // Held weakly over the banner's five seconds: if something else destroys it meanwhile, the
    // hiding step below is skipped.
    std::weak_ptr<GameObject> bannerRef;
    if (auto banner = engine::instantiate(mgr->groupUIPrefab, mainCanvas())) {
        setPicture(banner.get(), "mgr/left", oldLevel);
        setPicture(banner.get(), "mgr/right", self->curLevel);
        if (auto* popups = PopupManager::Instance()) popups->AddUIInPopup(banner.get());
        bannerRef = banner;
        engine::Engine::current().events().record(
            "show", {{"path", banner->path()},
                     {"images", engine::Json::array({kLevelPicture + std::to_string(oldLevel),
                                                     kLevelPicture + std::to_string(self->curLevel)})}});
    } else {
        engine::Log::error("GroupUpController>>> no evolution banner to show");
    }
    co_await engine::seconds(kBannerSeconds);

    if (auto* music = MusicManeger::Instance()) music->toggleMusic(true);
    // -1 has every bit set, so all layers are drawn again. The mask from before the evolution is
    // not remembered.
    setCameraMask(-1);
    if (GameObject* banner = engine::alive(bannerRef)) {
        engine::Engine::current().events().record("hide", {{"path", banner->path()}});
        if (auto* popups = PopupManager::Instance()) popups->RemoveUIInPopup(banner, true);
        banner->destroy();
    }
    fadeMainCanvas(1);
    mgr->ISUPDATING = false;
    holdIdle(false);
    // Asked for after the block has been lifted. `action` comes last, when ISUPDATING is already
    // false and the canvas takes input again.
    if (auto* wait = IdleClock::Current()) wait->askToInvokeWaitInteract(0);
    if (action) action();
}

engine::FrameTask GroupUpController::UpdateLevelToServerIE(int level) {
    auto* info = PlayerInfo::Instance();
    if (!info || !info->playerData()) {
        engine::Log::error("UpdateLevelToServer>>> no user record to write the level for");
        co_return;
    }
    const std::string url = SoDataManager::Url(UrlKey::UpdateAttr);
    if (url.empty()) co_return;
    auto req = BackendApi::Post(url, {{"hp", "-1"},
                                      {"mp", "-1"},
                                      {"op", "-1"},
                                      {"level", std::to_string(level)},
                                      {"token", info->playerData()->token}});
    co_await engine::waitFor(req);
    // The body is searched as plain text, not parsed, so SUCCESS anywhere in it counts as written.
    if (req->text().find("SUCCESS") == std::string::npos) {
        engine::Log::warning("UpdateLevelToServer>>> level ", level,
                             " not written: ", req->succeeded() ? req->text() : req->error());
        co_return;
    }
    engine::Log::log("update success");
    // Fetched again because a refresh during the request can replace the whole record, and the
    // pointer from before the wait would then belong to the old one.
    info = PlayerInfo::Instance();
    if (auto* d = info ? info->playerData() : nullptr) d->level = std::to_string(level);
}

}  // namespace pibo
