/*
 * Plays the pop animations as two independent tweens, scale on the box and alpha on its canvas
 * group. Each target's running tweens are killed first, so a pop that interrupts another does not
 * fight it over the same value.
 */
#include "app/frame/BoxTweens.h"

#include "engine/core/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"

namespace pibo {

namespace {
void setAlpha(engine::CanvasGroup& g, float a) { g.setAlpha(a); }
}  // namespace

void BoxTweens::popIn(engine::GameObject& box, double growSeconds, double fadeSeconds) {
    auto& tw = engine::tweens();
    tw.killTweensOf(&box);
    box.transform.localScale = {0, 0, 0};
    tw.scale(box, 1.0f, growSeconds);
    if (auto* g = box.getComponent<engine::CanvasGroup>()) {
        tw.killTweensOf(g);
        g->setAlpha(0);
        tw.value(g, 0.0f, 1.0f, fadeSeconds, &setAlpha);
    }
}

void BoxTweens::popOut(engine::GameObject& box, double seconds) {
    auto& tw = engine::tweens();
    tw.killTweensOf(&box);
    tw.scale(box, 0.0f, seconds);
    if (auto* g = box.getComponent<engine::CanvasGroup>()) {
        tw.killTweensOf(g);
        // Starts from the current alpha: a box caught at 0.4 while fading in fades out from 0.4
        // without a jump.
        tw.value(g, g->alpha(), 0.0f, seconds, &setAlpha);
    }
}

}  // namespace pibo
