/*
 * Runs the level page and keeps the scene's level models in step with the player's level. Init
 * builds the display and a GroupUpController, whose current level, highest level and viewed level
 * drive the page; it must run before the page can open or an evolution can start. Paging only
 * changes the viewed level and redraws through refreshPage. A reset to level one changes the
 * models at once, then sends the change to the backend and repeats it until confirmed, with a
 * stored flag that carries an unfinished reset over to the next start.
 */
#include "app/growth/GroupUIManager.h"

#include <algorithm>

#include "app/character/Utils.h"
#include "app/frame/BackendApi.h"
#include "app/frame/IdleClock.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "app/growth/EnergonCtrl.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/PlayerPCoinCtrl.h"
#include "app/growth/SimplePlayerInfoCtrl.h"
#include "app/growth/UserFirstInfo.h"
#include "app/guide/NoviceGuideConfig.h"
#include "app/guide/NoviceGuideMgr.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"

namespace pibo {

using engine::GameObject;

namespace {

constexpr int kLevelSlots = 6;  // five levels and the custom-school model
constexpr float kPageHiddenY = 50;

GameObject* scene(const char* path) { return engine::Engine::current().scenes().find(path); }

void sound(int i) {
    if (auto* m = MusicManeger::Instance()) m->PlayEffectClip(i);
}

void setText(GameObject* parent, const char* path, const std::string& text) {
    GameObject* o = parent ? parent->find(path) : nullptr;
    if (auto* t = o ? o->getComponentInChildren<engine::Text>(true) : nullptr)
        t->setText(text);
    else
        engine::Log::error("GroupUIManager>>> no label ", path, " on the level page");
}

// The page takes input or not, and fades and slides to its place.
void movePage(GameObject* page, bool open, double seconds) {
    // Input switches at once, before the fade has finished, so a closing page takes no more
    // clicks. A page without a CanvasGroup only slides.
    if (auto* group = page->getComponent<engine::CanvasGroup>()) {
        group->setInteractable(open);
        group->setBlocksRaycasts(open);
        engine::tweens().valueTo(
            group, [](const engine::CanvasGroup& g) { return g.alpha(); },
            [](engine::CanvasGroup& g, float a) { g.setAlpha(a); }, open ? 1.0f : 0.0f, seconds);
    }
    engine::tweens().moveLocalY(*page, open ? 0 : kPageHiddenY, seconds);
}

bool isCustomModel(GameObject* model) { return model && model->name().find("custom") != std::string::npos; }

void idle(bool block) {
    auto* wait = IdleClock::Current();
    if (!wait) return;
    wait->askToSetBlock(block);
    // Lifting the block also asks for the idle wait to start again; setting it needs nothing more.
    if (!block) wait->askToInvokeWaitInteract(0);
}

}  // namespace

void GroupUIManager::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("starPrefab", starPrefab)("groupUIPrefab", groupUIPrefab)("levelDisplay", levelDisplay)(
        "group2custom", group2custom)("groupDisplay", groupDisplay);
}

// Fills only slots whose model is missing or destroyed, so it can be called repeatedly. Child
// order under "player1-5" decides the level: child 0 is level 1.
void GroupUIManager::linkLevels() {
    GameObject* models = scene("player1-5");
    if (levels.size() < kLevelSlots) levels.resize(kLevelSlots);
    for (size_t k = 0; k < levels.size(); ++k)
        if (!engine::alive(levels[k].levelGO) && models && models->child(k))
            levels[k].levelGO = models->child(k)->weak();
}

// Levels count from 1 and slots from 0, so level 3 reads slot 2. A level outside the slots, or one
// whose model is gone, gives null.
GameObject* GroupUIManager::levelModel(int level) const {
    if (level < 1 || size_t(level) > levels.size()) return nullptr;
    return engine::alive(levels[size_t(level) - 1].levelGO);
}

void GroupUIManager::Init() {
    // A rebuild (the experience period ends) replaces the display made before.
    if (GameObject* old = engine::alive(levelDisplayGO_)) old->destroy();
    levelDisplayGO_.reset();
    if (!levelDisplay.empty()) {
        if (auto display = engine::instantiate(levelDisplay, scene("Content"))) {
            // Kept off until the page opens; DisplayLevelInfo and CloseLevelInfo switch it.
            display->setActive(false);
            levelDisplayGO_ = display;
        }
    } else {
        engine::Log::error("GroupUIManager>>> no level display authored");
    }
    if (!engine::alive(groupDisplay))
        if (GameObject* page = gameObject()->find("GroupDisplay")) groupDisplay = page->weak();

    groupUpController = std::make_shared<GroupUpController>();
    groupUpController->temDisplayGO = groupDisplay;
    linkLevels();
    // A level beyond the known count (the custom-school flag not yet stored) still shows its model.
    const int shown = std::max(groupUpController->maxLevelLenth, groupUpController->curLevel);
    // With a highest level of 5 and a current level of 6, the loop runs to 6, so the sixth model
    // is shown and the first five are hidden.
    for (int i = 1; i <= shown; ++i)
        if (GameObject* m = levelModel(i)) m->setActive(i == groupUpController->curLevel);

    auto* so = SoDataManager::Instance();
    // The costs come last, so without the table the models and the page are still set up.
    if (!so || !so->soData_LevelExp) {
        engine::Log::error("sodatamanager is not in cur scene");
        return;
    }
    const auto& table = so->soData_LevelExp->lists;
    // Entry k is the cost shown for level k + 1. The shorter list ends the loop, and text that is
    // not a number becomes 0.
    for (size_t k = 0; k < table.size() && k < levels.size(); ++k) levels[k].energyCost = std::atoi(table[k].c_str());
}

void GroupUIManager::DisplayLevelInfo() {
    sound(0);
    GameObject* page = engine::alive(groupDisplay);
    if (!groupUpController || !page) {
        engine::Log::error("GroupUIManager>>> the level view is not built");
        return;
    }
    if (GameObject* d = engine::alive(levelDisplayGO_)) d->setActive(true);
    movePage(page, true, 1.0);
    if (auto* popups = PopupManager::Instance()) popups->AddUIInPopup(page);
    // The school check may store its flag after the scene has started.
    groupUpController->maxLevelLenth = GroupUpController::levelCount();
    // The page opens on the player's own level, whatever was viewed last time.
    groupUpController->levelDisplayCamIndex = groupUpController->curLevel;
    refreshPage(groupUpController->levelDisplayCamIndex);
    if (auto* wait = IdleClock::Current()) wait->askToSetBlock(true);
}

void GroupUIManager::CloseLevelInfo() {
    sound(0);
    if (GameObject* page = engine::alive(groupDisplay)) {
        movePage(page, false, 0.5);
        if (auto* popups = PopupManager::Instance()) popups->RemoveUIInPopup(page, true);
    }
    // The 3D display goes off at once while the page is still fading out.
    if (GameObject* d = engine::alive(levelDisplayGO_)) d->setActive(false);
    idle(false);
}

void GroupUIManager::ForwardLevelInfo() {
    sound(5);
    if (!groupUpController) return;
    // A reference, so the step is stored in the controller and the next click goes on from it.
    // Forward leads to lower levels and stops at 1.
    int& k = groupUpController->levelDisplayCamIndex;
    k = std::max(1, k - 1);
    refreshPage(k);
}

void GroupUIManager::BackwardLevelInfo() {
    sound(5);
    if (!groupUpController) return;
    int& k = groupUpController->levelDisplayCamIndex;
    // Past the highest level nothing is redrawn: at 5 of 5 the click only makes its sound.
    if (k + 1 > groupUpController->maxLevelLenth) return;
    refreshPage(++k);
}

void GroupUIManager::showNGuide(bool b) {
    // Only true asks for the guide branch; false is ignored.
    if (!b) return;
    if (auto* guide = NoviceGuideMgr::getInstance())
        guide->askForShowBranch(NoviceGuideConfig::FUN_GROW_SYS);
    else
        engine::Log::error("showNGuide>>> no NoviceGuideMgr in the scene");
}

// Redraws the page for level k from the controller's state: labels, stars, button and camera. It
// changes no level, so it can be repeated for the same k.
void GroupUIManager::refreshPage(int k) {
    GameObject* page = engine::alive(groupDisplay);
    if (!page || !groupUpController) return;
    const int cur = groupUpController->curLevel;
    const int max = groupUpController->maxLevelLenth;
    setText(page, "Description", "等级 lv" + std::to_string(k));
    setText(page, "Description2", "第" + std::to_string(k) + "阶段");

    if (GameObject* stars = page->find("starcontent/Panel")) {
        const size_t want = size_t(std::max(k, 0));
        size_t have = 0;
        // A star marked for destruction may still be listed as a child. Counting it would leave
        // the page short of stars when levels are flipped quickly.
        for (auto& c : stars->children())
            if (!c->isMarkedForDestroy()) ++have;
        for (; have < want; ++have)
            if (!engine::instantiate(starPrefab, stars)) break;
        // Walks from the last child so that indices still to be visited stay valid. Going from
        // level 4 to 2 marks the last two stars and stops once two are left.
        for (size_t i = stars->childCount(); i > 0 && have > want; --i) {
            GameObject* c = stars->child(i - 1);
            if (c->isMarkedForDestroy()) continue;
            c->destroy();
            --have;
        }
    }

    GameObject* btnGO = page->find("GroupUpBtn");
    if (!btnGO) {
        engine::Log::error("GroupUIManager>>> no GroupUpBtn on the level page");
        return;
    }
    const bool custom = isCustomModel(Utils::Instance()->GetNowPlayer());
    std::string text;
    bool icon = false, enabled = false;
    // The plain cases: the player's own level shows its cost with a live button, a higher one
    // reads as locked and a lower one as unlocked, both with the button off.
    if (k == cur) {
        const int cost = size_t(k) <= levels.size() ? levels[size_t(k) - 1].energyCost : 0;
        text = "   " + std::to_string(cost), icon = true, enabled = true;
    } else if (k > cur) {
        text = "未解锁";
    } else {
        text = "已解锁";
    }
    // Levels 5 and 6 are two looks to switch between, so they override the plain cases. At level
    // 5, page 6 would otherwise read as locked; here it offers the custom model, or says it is in
    // use with the button off.
    if (k == 6 && cur == 5) {
        text = custom ? "   使用中" : "   使用", icon = true, enabled = !custom;
    }
    if (k == 5 && max == 6 && cur == 5) text = "   使用", icon = true, enabled = true;
    // The reverse switch: at level 6 with the custom model on, page 5 offers a live button; with
    // another model on, it says in use and the button is off.
    if (k == 5 && max == 6 && cur == 6) {
        text = custom ? "   使用" : "   使用中", icon = true, enabled = custom;
    }
    if (auto* label = btnGO->getComponentInChildren<engine::Text>(true)) label->setText(text);
    // The icon is found by position, as the button's second child, so the order of the button's
    // children matters.
    if (GameObject* costIcon = btnGO->child(1)) costIcon->setActive(icon);
    if (auto* btn = btnGO->getComponent<engine::Button>()) btn->setInteractable(enabled);

    if (GameObject* d = engine::alive(levelDisplayGO_))
        if (GameObject* cam = d->find("LevelDisplayCam"))
            engine::tweens().moveLocalX(*cam, float(k - 1) * -2.5f + 5, 1.0);
}

// A refused call drops `action` without calling it, so callers cannot count on it as a sign that
// the evolution ended.
void GroupUIManager::UpdateLevel(std::function<void()> action) {
    if (ISUPDATING) {
        engine::Log::log("正在升级中");
        return;
    }
    if (!groupUpController) {
        engine::Log::error("GroupUIManager>>> the level view is not built; no evolution");
        return;
    }
    // Closing the view re-arms idle interaction, which the evolution holds back: close it first.
    CloseLevelInfo();
    // The controller is handed over as a shared pointer, since a later Init puts a new one in the
    // member.
    startTask(GroupUpController::UpdateLevelIE(groupUpController, this, std::move(action)));
}

void GroupUIManager::RecoveryInitLevel() {
    // Hide first, then show: if the current model already is level 1, the other order would leave
    // it hidden.
    if (GameObject* now = Utils::Instance()->GetNowPlayer()) now->setActive(false);
    // The slots may not be linked yet when the reset comes before Init.
    linkLevels();
    if (GameObject* first = levelModel(1)) first->setActive(true);
    // Kept until the backend has the reset, so a failure is tried again, at the next start at the latest.
    engine::Engine::current().settings().setInt(kLevelResetPending, 1);
    sendLevelReset();
}

void GroupUIManager::sendLevelReset() {
    // The retry and the reply may arrive after this object is destroyed, so the callbacks hold a
    // weak handle and check it.
    std::weak_ptr<engine::Component> self = weak();
    auto retry = [self] {
        if (auto* me = engine::alive(self))
            me->invoke("sendLevelReset", kLevelResetRetrySeconds, [self] {
                if (auto* again = engine::alive(self)) static_cast<GroupUIManager*>(again)->sendLevelReset();
            });
    };
    startTask(resetLevelIE(
        [self] {
            engine::Log::log("回退到第一阶段成功");
            // Cleared before the checks below, because the backend has confirmed the reset even
            // when the user data cannot be fetched again.
            engine::Engine::current().settings().setInt(kLevelResetPending, 0);
            auto* u = UserFirstInfo::Instance();
            auto* info = PlayerInfo::Instance();
            if (!u || !info || !info->playerData()) return;
            // Reads the user's data back so the widgets show what the backend now holds.
            u->reqData(info->playerData()->token, [self] {
                if (auto* me = engine::alive(self)) static_cast<GroupUIManager*>(me)->onGetUserFirstInfo();
            });
        },
        retry));
}

// A setting never written reads as 0, meaning no reset is waiting.
bool GroupUIManager::levelResetPending() {
    return engine::Engine::current().settings().getInt(kLevelResetPending, 0) != 0;
}

// A single attempt: no flag is stored, a failure is only logged, and `action` runs on success
// alone.
void GroupUIManager::UpdateLevelByExpTime(std::function<void()> action) { startTask(resetLevelIE(std::move(action))); }

// Calls one of the two callbacks when it finishes, if that one is set. They are taken by value so
// that they live through the wait for the reply.
engine::FrameTask GroupUIManager::resetLevelIE(std::function<void()> onSuccess, std::function<void()> onFailure) {
    auto* info = PlayerInfo::Instance();
    if (!info || !info->playerData()) {
        engine::Log::error("回退到第一阶段失败: no user record");
        if (onFailure) onFailure();
        co_return;
    }
    auto req = BackendApi::PostWithToken(BackendApi::MainHostUrl("/api.php/User/test3"), info->playerData()->token,
                                         {{"power", "-1"}, {"exp", "0"}, {"level", "1"}});
    co_await engine::waitFor(req);
    // Only a backend reply without "-200" is a success: not one that never came, nor garbage.
    const bool answered = req->succeeded() && BackendReply::parse(req->text()).parsed;
    if (!answered || req->text().find("-200") != std::string::npos) {
        engine::Log::warning("回退到第一阶段失败");
        if (onFailure) onFailure();
        co_return;
    }
    if (onSuccess) onSuccess();
}

// Passes the fetched values to the head-up widgets. Each may be absent, as when its object has
// been removed, and the others are still updated.
void GroupUIManager::onGetUserFirstInfo() {
    auto* u = UserFirstInfo::Instance();
    if (!u) return;
    if (auto* e = EnergonCtrl::Instance()) {
        e->updateNum(u->energon);
        e->updateNumEat(u->energonEat);
    }
    if (auto* c = PlayerPCoinCtrl::Instance()) c->updateNum(u->pcoin);
    if (auto* lv = SimplePlayerInfoCtrl::Instance()) lv->updateLv(u->level, u->levelUp / 100);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::GroupUIManager)
ENGINE_HANDLER(pibo::GroupUIManager, DisplayLevelInfo)
ENGINE_HANDLER(pibo::GroupUIManager, CloseLevelInfo)
ENGINE_HANDLER(pibo::GroupUIManager, ForwardLevelInfo)
ENGINE_HANDLER(pibo::GroupUIManager, BackwardLevelInfo)
ENGINE_HANDLER(pibo::GroupUIManager, showNGuide)
