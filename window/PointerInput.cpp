#include "window/PointerInput.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiRaycaster.h"

namespace pibo::window {

namespace {

// The control that a touch on `o` operates: the nearest one at or above it.
engine::Component* controlAt(engine::GameObject* o) {
    for (; o; o = o->parent()) {
        if (auto* b = o->getComponent<engine::Button>()) return b;
        if (auto* t = o->getComponent<engine::Toggle>()) return t;
        if (auto* s = o->getComponent<engine::Slider>()) return s;
        if (auto* f = o->getComponent<engine::InputField>()) return f;
        if (auto* e = o->getComponent<engine::EventTrigger>()) return e;
    }
    return nullptr;
}

void slide(engine::Slider& s, engine::Vec2 screen) {
    const engine::UiRect r = engine::RectTransform::canvasRectOf(*s.gameObject());
    const engine::Vec2 c = engine::RectTransform::screenToCanvas(screen);
    if (r.width() > 0) s.setNormalizedValue(std::clamp((c.x - r.min.x) / r.width(), 0.f, 1.f));
}

}  // namespace

void PointerInput::setFocus(engine::GameObject* field) { focus_ = field ? field->weak() : std::weak_ptr<engine::GameObject>(); }

void PointerInput::press(engine::Vec2 p, double now) {
    down_ = true;
    start_ = p;
    startTime_ = now;
    target_.reset();
    control_.reset();
    engine::GameObject* hit = engine::UiRaycaster::hit(p);
    engine::Component* c = hit ? controlAt(hit) : nullptr;
    // A touch anywhere but the focused field leaves it.
    if (auto f = focus_.lock(); f && (!c || c->gameObject() != f.get())) focus_.reset();
    if (!c || !c->isActiveAndEnabled()) {
        if (hit) say("touch on " + hit->path());
        return;
    }
    target_ = c->gameObject()->weak();
    control_ = c->weak();
    if (auto* e = dynamic_cast<engine::EventTrigger*>(c)) e->pointerDown();
    if (auto* s = dynamic_cast<engine::Slider*>(c); s && s->acceptsInput()) slide(*s, p);
}

void PointerInput::move(engine::Vec2 p, double) {
    if (!down_) return;
    if (auto c = control_.lock())
        if (auto* s = dynamic_cast<engine::Slider*>(c.get()); s && s->acceptsInput()) slide(*s, p);
}

void PointerInput::release(engine::Vec2 p, double now) {
    if (!down_) return;
    down_ = false;
    auto target = target_.lock();
    auto control = control_.lock();
    target_.reset();
    control_.reset();
    if (control && target) {
        // The click counts when the finger comes up over the control it went down on.
        engine::GameObject* under = engine::UiRaycaster::hit(p);
        const bool over = under && (under == target.get() || under->isDescendantOf(target.get()));
        engine::Component* c = control.get();
        if (auto* e = dynamic_cast<engine::EventTrigger*>(c)) {
            e->pointerUp();
            if (over) e->pointerClick();
            return;
        }
        if (!over) return;
        bool took = false;
        if (auto* b = dynamic_cast<engine::Button*>(c)) took = b->click();
        else if (auto* t = dynamic_cast<engine::Toggle*>(c)) took = t->click();
        else if (auto* f = dynamic_cast<engine::InputField*>(c)) {
            took = f->acceptsInput() && !f->readOnly();
            if (took) setFocus(target.get());
        } else if (dynamic_cast<engine::Slider*>(c)) {
            return;
        }
        say((took ? "clicked " : "does not take input now: ") + target->path());
        return;
    }
    if (engine::UiRaycaster::hit(start_)) return;  // a touch on UI without a control
    const float dx = p.x - start_.x, dy = p.y - start_.y;
    if (std::sqrt(dx * dx + dy * dy) > kTapSlop || now - startTime_ > kTapSeconds) return;
    std::string why;
    if (!worldTap) return;
    if (!worldTap(p, why) && !why.empty()) say(why);
}

}  // namespace pibo::window
