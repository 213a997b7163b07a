#pragma once
#include "engine/core/Component.h"

namespace engine {

// Base of the controls the child operates. A control takes the child's input only when it is
// active and enabled, interactable itself, every canvas group above it is interactable and
// blocks ray casts (a group that lets rays through cannot be touched), and the event system is
// on. Setting values from code works regardless.
class Selectable : public Component {
public:
    bool interactable() const { return interactable_; }
    void setInteractable(bool on) { interactable_ = on; }
    // Interactable itself and under interactable canvas groups.
    bool isInteractable() const;
    bool acceptsInput() const;

    void serialize(FieldBinder& b) override;

protected:
    // Keeps the control alive while its handlers run (a handler may unload its scene).
    std::shared_ptr<Component> keepAlive() { return weak_from_this().lock(); }

private:
    bool interactable_ = true;
};

}  // namespace engine
