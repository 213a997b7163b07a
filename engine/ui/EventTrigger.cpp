/*
 * Gates pointer events and passes them to the bound handlers. The methods return whether the event
 * was accepted, not whether a handler ran, so a trigger with nothing bound still returns true.
 * pressed_ pairs each release with an earlier press.
 */
#include "engine/ui/EventTrigger.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"

namespace engine {

ENGINE_COMPONENT(EventTrigger)

bool EventTrigger::reachable() const {
    return isActiveAndEnabled() && CanvasGroup::blocksRaycastsAt(gameObject()) && EventSystem::inputEnabled();
}

bool EventTrigger::fire(UiEvent<>& e) {
    // The event is a member of this trigger, so a handler that destroys the trigger must not free
    // it during invoke().
    auto keep = weak_from_this().lock();
    e.invoke();
    return true;
}

bool EventTrigger::pointerDown() {
    if (!reachable()) return false;
    pressed_ = true;
    return fire(onPointerDown);
}

bool EventTrigger::pointerUp() {
    if (!pressed_ || !isActiveAndEnabled() || !EventSystem::inputEnabled()) return false;
    // Cleared before the handlers run, so a repeated release is ignored.
    pressed_ = false;
    return fire(onPointerUp);
}

bool EventTrigger::pointerEnter() { return reachable() && fire(onPointerEnter); }
bool EventTrigger::pointerExit() { return reachable() && fire(onPointerExit); }
bool EventTrigger::pointerClick() { return reachable() && fire(onPointerClick); }

void EventTrigger::serialize(FieldBinder& b) {
    onPointerDown.serialize(b, "pointerDown");
    onPointerUp.serialize(b, "pointerUp");
    onPointerEnter.serialize(b, "pointerEnter");
    onPointerExit.serialize(b, "pointerExit");
    onPointerClick.serialize(b, "pointerClick");
}

}  // namespace engine
