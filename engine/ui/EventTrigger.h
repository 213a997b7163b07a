#pragma once
#include "engine/core/Component.h"
#include "engine/ui/UiEvent.h"

namespace engine {

// Pointer events of an object bound to handlers, for controls such as hold-to-talk:
// authored as "pointerDown": [...], "pointerUp": [...] (and pointerEnter, pointerExit,
// pointerClick). A press reaches the trigger when it is active and enabled, the canvas groups
// above it block ray casts and the event system is on. The release goes to a trigger that took
// the press, as long as it is still active and the event system is on, even if a canvas group
// stopped blocking meanwhile; a release without a press is ignored.
class EventTrigger : public Component {
public:
    UiEvent<> onPointerDown, onPointerUp, onPointerEnter, onPointerExit, onPointerClick;

    bool pointerDown();
    bool pointerUp();
    bool pointerEnter();
    bool pointerExit();
    bool pointerClick();
    bool isPressed() const { return pressed_; }

    void onDisable() override { pressed_ = false; }
    void serialize(FieldBinder& b) override;

private:
    bool reachable() const;
    bool fire(UiEvent<>& e);

    bool pressed_ = false;
};

}  // namespace engine
