/*
 * Shows the level number and animates the progress bar of the widget under `view`. Both parts are
 * looked up by path on each use, so a view that is gone gives a null pointer and the step is
 * skipped. The `shown_` flag links `start` with `updateLv`, so the two may run in either order.
 */
#include "app/growth/SimplePlayerInfoCtrl.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"

namespace pibo {

void SimplePlayerInfoCtrl::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("view", view);
}

engine::Text* SimplePlayerInfoCtrl::lvTxt() {
    auto v = view.lock();
    auto* o = v ? v->find("level/Text") : nullptr;
    return o ? o->getComponent<engine::Text>() : nullptr;
}

engine::Image* SimplePlayerInfoCtrl::bar() {
    auto v = view.lock();
    auto* o = v ? v->find("bar") : nullptr;
    return o ? o->getComponent<engine::Image>() : nullptr;
}

void SimplePlayerInfoCtrl::start() {
    // The bar starts empty unless a level has already been shown.
    if (auto* b = bar(); b && !shown_) b->setFillAmount(0);
}

void SimplePlayerInfoCtrl::updateLv(int lv, float prog) {
    // Set before the lookups: a `start` that comes later then leaves the fill alone and doesn't
    // clear a bar that is already being animated.
    shown_ = true;
    if (auto* t = lvTxt())
        t->setText(std::to_string(lv));
    else
        engine::Log::error("SimplePlayerInfoCtrl>>> no level label under the widget");
    if (auto* b = bar()) {
        engine::tweens().valueTo(
            b, [](const engine::Image& i) { return i.fillAmount(); },
            [](engine::Image& i, float f) { i.setFillAmount(f); }, prog, 1.0f);
    } else {
        engine::Log::error("SimplePlayerInfoCtrl>>> no progress bar under the widget");
    }
}

void SimplePlayerInfoCtrl::setPosX(float x) {
    auto& p = gameObject()->transform.localPosition;
    p = {x, p.y, 0};
}

void SimplePlayerInfoCtrl::showUI(bool b) {
    if (auto v = view.lock()) v->setActive(b);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::SimplePlayerInfoCtrl)
