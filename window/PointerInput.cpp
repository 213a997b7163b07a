/*
 * Passes the mouse on to the engine as pointer events and works sliders and input fields itself.
 * press() remembers the control under the pointer in target_, move() drags it if it is a slider,
 * and release() may give focus to it if it is an input field. Both references are weak, so a
 * control destroyed meanwhile simply drops out.
 */
#include "window/PointerInput.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiRaycaster.h"

namespace pibo::window {

namespace {

// The slider or input field that a touch on `o` operates: the nearest one at or above it.
engine::GameObject* fieldOrSliderAt(engine::GameObject* o) {
    for (; o; o = o->parent())
        if (o->getComponent<engine::Slider>() || o->getComponent<engine::InputField>()) return o;
    return nullptr;
}

void slide(engine::Slider& s, engine::Vec2 screen) {
    if (!s.acceptsInput()) return;
    const engine::UiRect r = engine::RectTransform::canvasRectOf(*s.gameObject());
    const engine::Vec2 c = engine::RectTransform::screenToCanvas(screen);
    // The pointer's share of the slider's width, held to 0..1 when dragged past an end. For a rect
    // from -100 to 100, x = 50 gives 0.75. A rect without width is skipped, as it would divide by
    // zero.
    if (r.width() > 0) s.setNormalizedValue(std::clamp((c.x - r.min.x) / r.width(), 0.f, 1.f));
}

engine::PointerEvent event(engine::PointerEvent::Phase phase, engine::Vec2 p, double t) {
    engine::PointerEvent e;
    e.phase = phase;
    e.id = 0;
    e.position = p;
    e.time = t;
    return e;
}

}  // namespace

void PointerInput::setFocus(engine::GameObject* field) {
    focus_ = field ? field->weak() : std::weak_ptr<engine::GameObject>();
}

void PointerInput::press(engine::InputSystem& input, engine::Vec2 p, double now) {
    // A second press without a release first ends the old one, so the engine gets an Up before the
    // next Down.
    if (down_) release(input, p, now);
    down_ = true;
    // Events keep their order even when several arrive within one tick.
    lastTime_ = std::max(now, lastTime_);
    input.queue(event(engine::PointerEvent::Phase::Down, p, lastTime_));
    target_.reset();
    engine::GameObject* hit = engine::UiRaycaster::hit(p);
    // Pressing another field only drops the old focus here; the new field gets it on release.
    engine::GameObject* control = hit ? fieldOrSliderAt(hit) : nullptr;
    // A touch anywhere but the focused field leaves it.
    if (auto f = focus_.lock(); f && control != f.get()) focus_.reset();
    if (!control) return;
    target_ = control->weak();
    if (auto* s = control->getComponent<engine::Slider>()) slide(*s, p);
}

void PointerInput::move(engine::InputSystem& input, engine::Vec2 p, double now) {
    if (!down_) return;
    lastTime_ = std::max(now, lastTime_);
    input.queue(event(engine::PointerEvent::Phase::Move, p, lastTime_));
    if (auto t = target_.lock())
        if (auto* s = t->getComponent<engine::Slider>()) slide(*s, p);
}

void PointerInput::release(engine::InputSystem& input, engine::Vec2 p, double now) {
    if (!down_) return;
    down_ = false;
    lastTime_ = std::max(now, lastTime_);
    input.queue(event(engine::PointerEvent::Phase::Up, p, lastTime_));
    auto target = target_.lock();
    target_.reset();
    if (!target) return;
    auto* field = target->getComponent<engine::InputField>();
    engine::GameObject* under = engine::UiRaycaster::hit(p);
    // Counts as a click only if the pointer is still over the field or one of its descendants, so
    // dragging off it before letting go leaves the focus alone.
    if (!field || !under || (under != target.get() && !under->isDescendantOf(target.get()))) return;
    if (field->acceptsInput() && !field->readOnly()) {
        setFocus(target.get());
        say("typing into " + target->path());
    } else {
        say("does not take typing now: " + target->path());
    }
}

}  // namespace pibo::window
