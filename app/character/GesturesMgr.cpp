/*
 * Creates four gesture recognizers when enabled, registers them with the input system and takes
 * them out when disabled. Their callbacks come back here through weak handles, are filtered by
 * gesture state and `lock`, and go on to TouchManager. Triple taps are also counted by ConTapCtrl,
 * and swipes are also passed to SwipeViewCtrl. The capture rule set here decides which touches the
 * UI keeps.
 */
#include "app/character/GesturesMgr.h"

#include "app/character/ConTapCtrl.h"
#include "app/character/GesturesPass.h"
#include "app/character/SwipeViewCtrl.h"
#include "app/character/TouchManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/input/LongPressGestureRecognizer.h"
#include "engine/input/SwipeGestureRecognizer.h"
#include "engine/input/TapGestureRecognizer.h"
#include "engine/log/Log.h"
#include "engine/ui/Graphic.h"

namespace pibo {

namespace {

// A weak handle on the manager for the recognizers' listeners, which may outlive it.
template <class F>
std::function<void(engine::GestureRecognizer&)> listener(GesturesMgr* mgr, F method) {
    // Only a weak pointer is captured: a strong one would make a cycle, as the manager owns the
    // recognizers and these own their listeners.
    std::weak_ptr<engine::Component> self = mgr->shared_from_this();
    return [self, method](engine::GestureRecognizer& g) {
        if (auto p = self.lock(); p && !p->isDestroyed()) (static_cast<GesturesMgr*>(p.get())->*method)(g);
    };
}

void advancedInput(AdvInputType type) {
    if (auto* t = TouchManager::Instance())
        t->advancedInput(type);
    else
        engine::Log::warning("GesturesMgr>>> no TouchManager for ", AdvInputTypeName(type));
}

}  // namespace

void GesturesMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("conTapCtrl", conTapCtrl)("lock", lock);
}

void GesturesMgr::onEnable() {
    auto& input = engine::Engine::current().input();
    // New recognizers are made on each enable, so no half-finished gesture is carried over from
    // before a disable.
    tapGesture = std::make_shared<engine::TapGestureRecognizer>();
    tapGesture->numberOfTapsRequired = 1;
    tapGesture->thresholdSeconds = 0.4;
    tapGesture->thresholdUnits = 0.3f;
    tapGesture->stateUpdated = listener(this, &GesturesMgr::onTap);

    tripleTapGesture = std::make_shared<engine::TapGestureRecognizer>();
    tripleTapGesture->numberOfTapsRequired = 3;
    tripleTapGesture->thresholdSeconds = 0.4;
    tripleTapGesture->sequentialTapThresholdSeconds = 0.4;
    tripleTapGesture->thresholdUnits = 0.3f;
    tripleTapGesture->stateUpdated = listener(this, &GesturesMgr::onTripleTap);
    // A single tap is reported only once the touches cannot be a triple tap any more.
    tapGesture->requireFailureOf(tripleTapGesture);

    longPressGesture = std::make_shared<engine::LongPressGestureRecognizer>();
    longPressGesture->minimumDurationSeconds = 0.6;
    longPressGesture->thresholdUnits = 0.35f;
    longPressGesture->stateUpdated = listener(this, &GesturesMgr::onLongPress);

    swipe = std::make_shared<engine::SwipeGestureRecognizer>();
    // Any direction is recognised here, and onSwipe sorts out which ones count as input.
    swipe->direction = engine::SwipeDirection::Any;
    swipe->minimumDistanceUnits = 1.0f;
    swipe->minimumSpeedUnits = 1.5f;
    swipe->directionThreshold = 1.5f;
    swipe->stateUpdated = listener(this, &GesturesMgr::onSwipe);

    input.add(tapGesture);
    input.add(longPressGesture);
    input.add(tripleTapGesture);
    input.add(swipe);
    // The UI keeps a touch on any of its graphics unless the element lets gestures through.
    input.setCaptureRule([](engine::GameObject* under) {
        // A touch over nothing, or over an object without a graphic, is left to the gestures. The
        // rule uses nothing of this manager, so it may stay set after a disable.
        return under && under->getComponent<engine::Graphic>() && !under->getComponent<GesturesPass>();
    });
}

void GesturesMgr::onDisable() {
    // All four go: a recognizer left behind would call into a manager that is gone, and the
    // next enable would register a second one beside it.
    auto* eng = engine::Engine::currentOrNull();
    // Without an engine there is no input system left to take the recognizers out of.
    if (!eng) return;
    for (const std::shared_ptr<engine::GestureRecognizer>& r :
         std::initializer_list<std::shared_ptr<engine::GestureRecognizer>>{tapGesture, longPressGesture,
                                                                           tripleTapGesture, swipe})
        if (r) eng->input().remove(r);
}

void GesturesMgr::enableConTap(bool on) {
    // While the manager is disabled nothing may be registered, so the call is ignored. The choice
    // is not remembered: the next onEnable adds the triple tap again, even if it was turned off
    // before.
    if (!tripleTapGesture || !isActiveAndEnabled()) return;
    auto& input = engine::Engine::current().input();
    if (on)
        input.add(tripleTapGesture);
    else
        input.remove(tripleTapGesture);
}

void GesturesMgr::onTap(engine::GestureRecognizer& g) {
    // The recognizer reports several states per gesture; acting only on Ended gives one touch per
    // tap. `lock` is left out here on purpose of the rule that single taps always get through.
    if (g.state() != engine::GestureState::Ended) return;
    engine::Log::log("Tapped at ", g.focus().x, ", ", g.focus().y);
    if (auto* t = TouchManager::Instance()) t->GetTouch();
}

void GesturesMgr::onTripleTap(engine::GestureRecognizer& g) {
    if (g.state() != engine::GestureState::Ended || lock) return;
    engine::Log::log("triple tap at ", g.focus().x, ",", g.focus().y);
    // Counted before the input is passed on, so the count already includes this tap when
    // TouchManager reacts.
    if (auto* c = engine::alive(conTapCtrl))
        c->OnConTap();
    else
        engine::Log::warning("GesturesMgr>>> no ConTapCtrl to count the triple tap");
    advancedInput(AdvInputType::CON_TAP);
}

void GesturesMgr::onLongPress(engine::GestureRecognizer& g) {
    // Began fires once the press has lasted the 0.6 seconds, with the finger still down. Waiting
    // for Ended would hold the reaction back until the finger is lifted.
    if (g.state() != engine::GestureState::Began || lock) return;
    advancedInput(AdvInputType::LONG_PRESS);
}

void GesturesMgr::onSwipe(engine::GestureRecognizer& g) {
    if (g.state() != engine::GestureState::Ended || lock) return;
    // The cast relies on onSwipe being registered only on `swipe`; a listener on another kind of
    // recognizer would break it.
    auto& s = static_cast<engine::SwipeGestureRecognizer&>(g);
    engine::Log::log("Swipe dir: ", engine::swipeDirectionName(s.endDirection()));
    switch (s.endDirection()) {
    case engine::SwipeDirection::Left:
    case engine::SwipeDirection::Right: advancedInput(AdvInputType::SWIPE_HORIZONTAL); break;
    case engine::SwipeDirection::Up: advancedInput(AdvInputType::SWIPE_UP); break;
    default: break;  // a swipe down is only drawn
    }
    // Runs for every end direction, also those that gave no input above.
    if (auto* v = SwipeViewCtrl::Instance()) v->OnSwipe(s);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::GesturesMgr)
