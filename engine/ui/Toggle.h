#pragma once
#include <memory>

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class ToggleGroup;

// An on/off control, optionally in a ToggleGroup (authored as "group": path of its object).
// Turning a grouped toggle on turns the others off, with or without notifying them as the
// change itself notifies; joining a group never notifies.
class Toggle : public Selectable {
public:
    UiEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    // Notifies onValueChanged when the value changes.
    void setIsOn(bool on) { set(on, true); }
    void setIsOnWithoutNotify(bool on) { set(on, false); }
    ToggleGroup* group() const;
    void setGroup(ToggleGroup* g);

    // The child's tap: flips the toggle (a grouped toggle that must stay on stays on).
    bool click();

    void onEnable() override;
    void onDisable() override;
    void serialize(FieldBinder& b) override;

    // The group switching this toggle off.
    void setFromGroup(bool on, bool notify);

private:
    void set(bool on, bool notify);
    ToggleGroup* enforcingGroup() const;
    void join();
    void leave();

    bool isOn_ = false;
    std::weak_ptr<ToggleGroup> group_;
    std::weak_ptr<Component> registeredWith_;
};

}  // namespace engine
