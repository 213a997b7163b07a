/*
 * Folds a column of buttons in and out, fading each image and sliding each entry over one second.
 * start() uses the same SwitchStatus() as the registered handler, so the column begins by
 * unfolding. An entry whose object is gone is skipped, but its slot stays empty.
 */
#include "app/startup/LeftBoxManager.h"

#include "app/frame/UIPositionData.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

namespace pibo {

namespace {
constexpr float kButtonStep = 138;
}

void LeftBoxManager::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("GOLists", GOLists);
}

void LeftBoxManager::start() { SwitchStatus(true); }

void LeftBoxManager::SwitchStatus(bool isOn) {
    auto& tweens = engine::TweenManager::current();
    const auto* pos = UIPositionData::Instance();
    for (size_t i = 0; i < GOLists.size(); ++i) {
        auto* btn = engine::alive(GOLists[i]);
        if (!btn) continue;
        if (auto* b = btn->getComponent<engine::Button>()) b->setInteractable(isOn);
        if (auto* img = btn->getComponent<engine::Image>()) {
            // A folded button is see-through and lies over the switch: it must not take its touches.
            img->setRaycastTarget(isOn);
            // Two fades must not write the same alpha; the new one starts from the current value,
            // so a quick reversal does not jump.
            tweens.killTweensOf(img);
            tweens.value(img, img->alpha(), isOn ? 1.0f : 0.0f, 1.0f, [](engine::Image& g, float a) { g.setAlpha(a); });
        }
        engine::GameObject* moving =
            (btn->childCount() > 0 && btn->getComponent<engine::Image>()) ? btn->child(0) : btn;
        // Each index lowers the target by one step: i = 2 ends 276 below the anchor of the chosen
        // state.
        float y = float(isOn ? pos->GroupUIUp : pos->GroupUIdown) - kButtonStep * float(i);
        tweens.killTweensOf(moving);
        tweens.moveLocalY(*moving, y, 1.0f);
    }
}

void LeftBoxManager::TurnToVesk_HabitFunc() { ReturnToApp::Instance()->jumpMain(2); }

}  // namespace pibo

ENGINE_COMPONENT(pibo::LeftBoxManager)
ENGINE_HANDLER(pibo::LeftBoxManager, SwitchStatus)
ENGINE_HANDLER(pibo::LeftBoxManager, TurnToVesk_HabitFunc)
