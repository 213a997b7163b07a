#include "app/conversation/AIController.h"

#include "app/conversation/AIImplement.h"
#include "app/conversation/YiyanUIMgr.h"
#include "app/frame/UIPositionData.h"
#include "engine/core/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"

namespace pibo {

void AIController::SendTextMsg(const std::string& text, std::function<void()>) {
    if (auto* y = YiyanUIMgr::Instance()) y->YiyanPlugin(text);
}

void AIController::TuLinWTV(const std::string& text, std::function<void()> action) {
    AIImplement::Instance()->TuLinTts(text, std::move(action));
}

void AIController::TuLinOnlyVoice(const std::string& text, std::function<void()> action) {
    AIImplement::Instance()->TuLinTTS(text, false, std::move(action));
}

void AIController::StartInteraction() { AIImplement::Instance()->ConnectToVesk(); }

void AIController::DragUpAIColumn(engine::GameObject* column) {
    if (column) engine::TweenManager::current().moveLocalY(*column, UIPositionData::Instance()->AIColumnUp, 0.5);
}

void AIController::DragDownColumn(engine::GameObject* column) {
    if (column) engine::TweenManager::current().moveLocalY(*column, UIPositionData::Instance()->AIColumnDown, 0.5);
}

void AIController::ShowAIWrite(engine::GameObject* panel) {
    if (!panel) return;
    panel->setActive(true);
    auto& tw = engine::TweenManager::current();
    tw.moveLocalY(*panel, UIPositionData::Instance()->AIWriteUp, 0.5);
    if (auto* g = panel->getComponent<engine::CanvasGroup>()) {
        tw.value(g, g->alpha(), 1.0f, 0.5, [](engine::CanvasGroup& c, float a) { c.setAlpha(a); });
        g->setInteractable(true);
    }
}

void AIController::HideAIWrite(engine::GameObject* panel) {
    if (!panel) return;
    auto& tw = engine::TweenManager::current();
    std::weak_ptr<engine::GameObject> w = panel->weak();
    tw.moveLocalY(*panel, UIPositionData::Instance()->AIWriteDown, 0.5).onComplete([w] {
        if (auto* p = engine::alive(w)) p->setActive(false);
    });
    if (auto* g = panel->getComponent<engine::CanvasGroup>()) {
        tw.value(g, g->alpha(), 0.0f, 0.5, [](engine::CanvasGroup& c, float a) { c.setAlpha(a); });
        g->setInteractable(false);
    }
}

void AIController::ShowAICallBack(engine::GameObject* frame) {
    if (frame) frame->setActive(true);
}

void AIController::HideAICallBack(engine::GameObject* frame) {
    if (!frame) return;
    frame->setActive(false);
    if (engine::GameObject* t = frame->find("Frame/viewport/content/Text"))
        if (auto* label = t->getComponent<engine::Text>()) label->setText("");
}

void AIController::SwitchAITalkSpaceStatus(int status, engine::GameObject* panel) {
    if (!panel) return;
    if (status == 1) panel->setActive(true);
    if (status == 0) panel->setActive(false);
}

}  // namespace pibo
