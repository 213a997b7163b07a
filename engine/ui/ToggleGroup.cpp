/*
 * Holds weak references to the registered toggles and switches the others off when one turns on.
 * Queries and changes work on a fresh list of strong pointers, so a handler run by a change may
 * register or unregister toggles without disturbing the loop.
 */
#include "engine/ui/ToggleGroup.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/FieldBinder.h"
#include "engine/ui/Toggle.h"

namespace engine {

ENGINE_COMPONENT(ToggleGroup)

std::vector<std::shared_ptr<Toggle>> ToggleGroup::members() const {
    // The cast holds because registerToggle, the one place that adds entries, takes a Toggle.
    std::vector<std::shared_ptr<Toggle>> v;
    for (auto& w : toggles_)
        if (alive(w)) v.push_back(std::static_pointer_cast<Toggle>(w.lock()));
    return v;
}

void ToggleGroup::registerToggle(Toggle* t) {
    if (!t) return;
    // Dead entries are dropped first; a toggle already listed is then not added twice.
    toggles_.erase(std::remove_if(toggles_.begin(), toggles_.end(), [](auto& w) { return !alive(w); }), toggles_.end());
    for (auto& w : toggles_)
        if (w.lock().get() == t) return;
    toggles_.push_back(t->weak());
}

void ToggleGroup::unregisterToggle(Toggle* t) {
    toggles_.erase(std::remove_if(toggles_.begin(), toggles_.end(),
                                  [t](auto& w) {
                                      auto p = w.lock();
                                      return !p || p.get() == t;
                                  }),
                   toggles_.end());
}

void ToggleGroup::notifyToggleOn(Toggle* on, bool notify) {
    // isOn is read at each toggle's turn, so one that an earlier handler switched off is skipped.
    for (auto& t : members())
        if (t.get() != on && t->isOn()) t->setFromGroup(false, notify);
}

bool ToggleGroup::anyOtherOn(const Toggle* t) const {
    for (auto& m : members())
        if (m.get() != t && m->isOn()) return true;
    return false;
}

bool ToggleGroup::anyTogglesOn() const {
    const auto m = members();
    return std::any_of(m.begin(), m.end(), [](auto& t) { return t->isOn(); });
}

// The pointers returned do not keep the toggles alive.
std::vector<Toggle*> ToggleGroup::activeToggles() const {
    std::vector<Toggle*> v;
    for (auto& t : members())
        if (t->isOn()) v.push_back(t.get());
    return v;
}

// allowSwitchOff is not consulted, so this can leave no toggle on.
void ToggleGroup::setAllTogglesOff(bool notify) {
    for (auto& t : members())
        if (t->isOn()) t->setFromGroup(false, notify);
}

void ToggleGroup::serialize(FieldBinder& b) { b.field("allowSwitchOff", allowSwitchOff_); }

}  // namespace engine
