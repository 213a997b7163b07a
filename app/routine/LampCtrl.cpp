/*
 * Drives the glow of one lamp by changing the emission colour of its own material. init() must
 * come first, since without a material nothing is painted. blink() only sets the state, and
 * update() then moves the colour up and back down frame by frame.
 */
#include "app/routine/LampCtrl.h"

#include "engine/anim/Renderer.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace pibo {

void LampCtrl::serialize(engine::FieldBinder& b) { b("restColor", restColor)("factor", factor)("bulb", bulb); }

// The material is cloned so that a blink does not light up the other lamps sharing `mat`.
void LampCtrl::init(const std::shared_ptr<engine::Material>& mat) {
    engine::GameObject* target = engine::alive(bulb);
    if (!target) target = gameObject();
    auto* r = target->getComponent<engine::Renderer>();
    if (!r) r = target->addComponent<engine::Renderer>();
    mat_ =
        mat ? mat->clone(mat->name() + " (" + gameObject()->name() + ")") : std::make_shared<engine::Material>("lamp");
    r->setSharedMaterial(mat_);
    doStop();
}

void LampCtrl::apply(float t) {
    if (!mat_) return;
    const engine::Color lit{restColor.r * factor, restColor.g * factor, restColor.b * factor, restColor.a * factor};
    mat_->setColor(kColorProperty, {restColor.r + (lit.r - restColor.r) * t, restColor.g + (lit.g - restColor.g) * t,
                                    restColor.b + (lit.b - restColor.b) * t, restColor.a + (lit.a - restColor.a) * t});
}

engine::Color LampCtrl::color() const { return mat_ ? mat_->getColor(kColorProperty) : restColor; }

// A beat during a running blink starts over from the rest colour.
void LampCtrl::blink(float v) {
    nLevel = v;
    active = true;
    tBright = 0;
    tDark = 1;
}

void LampCtrl::update() {
    if (!active) return;
    // Progress per frame: at nLevel 1 each direction takes about 0.67 seconds, at nLevel 2 half of
    // that.
    const float step = nLevel * 1.5f * float(engine::Engine::current().deltaTime());
    tBright += step;
    if (tBright <= 1) {
        apply(tBright);
        return;
    }
    // tBright stays above 1 from here on, so later frames reach this fade until tDark drops below
    // 0.
    tDark -= step;
    if (tDark < 0) {
        active = false;
        apply(0);
        return;
    }
    apply(tDark);
}

void LampCtrl::doStop() {
    active = false;
    apply(0);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::LampCtrl)
