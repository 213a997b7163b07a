/*
 * Holds an on/off value and keeps it in step with an optional group. The toggle is registered only
 * while enabled: onEnable joins, onDisable leaves, and setGroup does both around the change. Code
 * and taps go through set, which consults the group, while the group itself uses setFromGroup,
 * which does not call back into it.
 */
#include "engine/ui/Toggle.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/ToggleGroup.h"

namespace engine {

ENGINE_COMPONENT(Toggle)

ToggleGroup* Toggle::group() const { return alive(group_); }

ToggleGroup* Toggle::enforcingGroup() const {
    auto* g = group();
    return g && g->enforces() && isActiveAndEnabled() ? g : nullptr;
}

void Toggle::join() {
    auto* g = group();
    if (!g || !isActiveAndEnabled()) return;
    g->registerToggle(this);
    registeredWith_ = g->weak();
    // An arriving toggle that is on wins: the others go off silently.
    if (isOn_ && g->enforces()) g->notifyToggleOn(this, false);
}

void Toggle::leave() {
    // Uses registeredWith_ rather than group_, which may have been rebound since joining.
    if (auto* c = alive(registeredWith_)) static_cast<ToggleGroup*>(c)->unregisterToggle(this);
    registeredWith_.reset();
}

void Toggle::setGroup(ToggleGroup* g) {
    leave();
    group_ = g ? std::static_pointer_cast<ToggleGroup>(g->weak().lock()) : std::shared_ptr<ToggleGroup>();
    join();
}

void Toggle::onEnable() { join(); }
void Toggle::onDisable() { leave(); }

void Toggle::set(bool on, bool notify) {
    if (on == isOn_) return;
    auto* g = enforcingGroup();
    // The last toggle on refuses to go off, and nobody is notified.
    if (!on && g && !g->allowSwitchOff() && !g->anyOtherOn(this)) return;
    // Stored before anyone is told, so listeners read the new value.
    isOn_ = on;
    auto keep = keepAlive();
    if (on && g) g->notifyToggleOn(this, notify);
    if (notify) onValueChanged.invoke(on);
}

void Toggle::setFromGroup(bool on, bool notify) {
    if (on == isOn_) return;
    isOn_ = on;
    auto keep = keepAlive();
    if (notify) onValueChanged.invoke(on);
}

bool Toggle::click() {
    if (!acceptsInput()) return false;
    auto* g = enforcingGroup();
    // True means the tap was accepted, not that the value changed.
    if (isOn_ && g && !g->allowSwitchOff()) return true;
    set(!isOn_, true);
    return true;
}

void Toggle::serialize(FieldBinder& b) {
    Selectable::serialize(b);
    b.field("isOn", isOn_);
    b.field("group", group_);
    onValueChanged.serialize(b, "onValueChanged");
}

}  // namespace engine
