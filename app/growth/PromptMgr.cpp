/*
 * Shows short messages as boxes in a scrolling list. The message methods only build a text;
 * showPromptBox turns it into a box, fades it in and removes the oldest boxes beyond the limit. It
 * then sets needAdj, which the next update consumes to scroll the list to the bottom. The two
 * button handlers hide and show the list.
 */
#include "app/growth/PromptMgr.h"

#include "app/growth/DecimalText.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"

namespace pibo {

namespace {
// Weak, so the cache does not keep a list alive; once it is gone, getInstance searches the scenes
// again.
std::weak_ptr<PromptMgr>& registered() {
    static std::weak_ptr<PromptMgr> r;
    return r;
}
}  // namespace

PromptMgr* PromptMgr::getInstance() {
    if (auto* p = engine::alive(registered())) return p;
    // The engine may not exist when this is called, so that case gives null too.
    auto* eng = engine::Engine::currentOrNull();
    if (!eng) return nullptr;
    auto* found = eng->scenes().findObjectOfType<PromptMgr>(true);
    if (found) registered() = std::static_pointer_cast<PromptMgr>(found->shared_from_this());
    return found;
}

void PromptMgr::serialize(engine::FieldBinder& b) {
    b("PromptBoxFB", PromptBoxFB)("infoListView", infoListView)("scrollRect", scrollRect)("content", content);
    b("expandBtn", expandBtn)("foldBtn", foldBtn);
}

void PromptMgr::showPromptBox(const std::string& text) {
    auto* list = engine::alive(content);
    if (!list) {
        engine::Log::error("PromptMgr>>> no list for: ", text);
        return;
    }
    auto box = engine::Engine::current().resources().instantiate(PromptBoxFB, list);
    if (!box) {
        engine::Log::error("PromptMgr>>> no template ", PromptBoxFB);
        return;
    }
    if (auto* label = box->find("text"))
        if (auto* t = label->getComponent<engine::Text>()) t->setText(text);
    box->transform.localScale = {1, 1, 1};
    // A template without a fade group still works; its box simply appears at once.
    if (auto* group = box->getComponent<engine::CanvasGroup>()) {
        group->setAlpha(0);
        engine::tweens().value(group, 0.0f, 1.0f, 0.5, [](engine::CanvasGroup& g, float a) { g.setAlpha(a); });
    }
    // Boxes marked for destruction can still be among the children, so they are not counted.
    // Otherwise several messages in quick succession would remove too many.
    size_t live = 0;
    for (auto& c : list->children())
        if (!c->isMarkedForDestroy()) ++live;
    // Walks from the front, where the oldest boxes are. With 15 live boxes and one just added,
    // live is 16: the first unmarked box goes, live drops to 15 and the loop ends.
    for (size_t i = 0; live > kMaxBoxes && i < list->childCount(); ++i) {
        auto* oldest = list->child(i);
        if (oldest->isMarkedForDestroy()) continue;
        oldest->destroy();
        --live;
    }
    needAdj = true;  // scrolled to the bottom on the next frame, once the list has its new size
}

void PromptMgr::update() {
    if (!needAdj) return;
    if (auto* s = engine::alive(scrollRect)) s->setVerticalNormalizedPosition(0);
    // Cleared even when there is no scroll rect, so the request is not retried each frame.
    needAdj = false;
}

// Hides the list and leaves foldBtn as the visible button; onFoldBtnClick brings the list back and
// swaps the buttons again.
void PromptMgr::onExpandBtnClick() {
    if (auto* b = engine::alive(expandBtn)) b->setActive(false);
    if (auto* b = engine::alive(foldBtn)) b->setActive(true);
    if (auto* v = engine::alive(infoListView)) v->setActive(false);
}

void PromptMgr::onFoldBtnClick() {
    if (auto* b = engine::alive(expandBtn)) b->setActive(true);
    if (auto* b = engine::alive(foldBtn)) b->setActive(false);
    if (auto* v = engine::alive(infoListView)) v->setActive(true);
}

void PromptMgr::taskFin(const std::string& task, int v) {
    showPromptBox("恭喜你完成了[" + task + "]任务，获取了" + std::to_string(v) + "P币!");
}

void PromptMgr::getHP(float v) { showPromptBox("你恢复了" + DecimalText::of(v) + "生命值。"); }

// The sign picks the wording and the amount is shown without it: -5 reads as a loss of 5. Zero
// shows nothing.
void PromptMgr::actPcoin(int v) {
    if (v > 0)
        showPromptBox("你获取了" + std::to_string(v) + "P币!");
    else if (v < 0)
        showPromptBox("你失去了" + std::to_string(-v) + "P币!");
}

// Only positive amounts are mentioned: hp 3 with mp 0 names health alone, and if neither is
// positive no box appears.
void PromptMgr::tBoxActPoint(int hp, int mp) {
    std::string msg;
    if (hp > 0 && mp > 0)
        msg = "你恢复了" + std::to_string(hp) + "生命值和" + std::to_string(mp) + "体力值。";
    else if (hp > 0)
        msg = "你恢复了" + std::to_string(hp) + "生命值。";
    else if (mp > 0)
        msg = "你恢复了" + std::to_string(mp) + "体力值。";
    if (msg.empty()) return;
    engine::Log::log(msg);
    showPromptBox(msg);
}

// A count of 2 or 3 has its own wording; other values fall back to the plain confusion text.
void PromptMgr::dEyeHitPibo(int point, int count) {
    const char* what = count == 2 ? "混乱和行动迟缓！" : count == 3 ? "无法移动，休息一下吧！" : "混乱！";
    showPromptBox("你受到了" + std::to_string(point) + "点伤害，你感觉到" + what);
}

void PromptMgr::piboRestore() { showPromptBox("你感觉到恢复了，可以正常行动了！"); }

}  // namespace pibo

ENGINE_COMPONENT(pibo::PromptMgr)
ENGINE_HANDLER(pibo::PromptMgr, onExpandBtnClick)
ENGINE_HANDLER(pibo::PromptMgr, onFoldBtnClick)
