#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class Toggle;

// Keeps at most one of its active toggles on. Without allowSwitchOff the toggle that is on
// cannot be switched off except by turning another one on.
class ToggleGroup : public Component {
public:
    bool allowSwitchOff() const { return allowSwitchOff_; }
    void setAllowSwitchOff(bool on) { allowSwitchOff_ = on; }

    bool anyTogglesOn() const;
    std::vector<Toggle*> activeToggles() const;
    void setAllTogglesOff(bool notify = true);

    void serialize(FieldBinder& b) override;

    // Toggles register while they are enabled.
    void registerToggle(Toggle* t);
    void unregisterToggle(Toggle* t);
    // Turns every other registered toggle off.
    void notifyToggleOn(Toggle* on, bool notify);
    bool anyOtherOn(const Toggle* t) const;
    // Whether the group currently decides for its toggles.
    bool enforces() const { return isActiveAndEnabled(); }

private:
    std::vector<std::shared_ptr<Toggle>> members() const;

    bool allowSwitchOff_ = false;
    std::vector<std::weak_ptr<Component>> toggles_;
};

}  // namespace engine
