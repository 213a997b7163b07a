/*
 * Keeps a chosen index and its caption in step with a list of options. Changes to the value go
 * through set(), which can notify; changes to the options clamp the index silently. Both then
 * rewrite the caption. selectedText() indexes without a check, so each path that alters options_
 * or value_ must clamp.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"

namespace engine {

ENGINE_COMPONENT(Dropdown)

int Dropdown::clamp(int v) const { return options_.empty() ? 0 : std::clamp(v, 0, int(options_.size()) - 1); }

void Dropdown::set(int v, bool notify) {
    v = clamp(v);
    // Compared after clamping: with three options and 2 chosen, asking for 5 gives 2 again and
    // notifies nobody.
    if (v == value_) return;
    value_ = v;
    refreshCaption();
    // A handler may destroy the dropdown while it is being notified.
    auto keep = keepAlive();
    if (notify) onValueChanged.invoke(value_);
}

void Dropdown::setOptions(std::vector<std::string> options) {
    options_ = std::move(options);
    value_ = clamp(value_);
    refreshCaption();
}

void Dropdown::addOptions(const std::vector<std::string>& options) {
    options_.insert(options_.end(), options.begin(), options.end());
    value_ = clamp(value_);
    refreshCaption();
}

void Dropdown::clearOptions() { setOptions({}); }

std::string Dropdown::selectedText() const { return options_.empty() ? std::string() : options_[size_t(value_)]; }

Text* Dropdown::captionText() const { return alive(captionText_); }

void Dropdown::setCaptionText(Text* t) {
    // Held weakly, so the dropdown does not keep its caption alive; a null pointer detaches it.
    captionText_ = t ? std::static_pointer_cast<Text>(t->weak().lock()) : std::shared_ptr<Text>();
    refreshCaption();
}

void Dropdown::refreshCaption() {
    if (auto* t = captionText()) t->setText(selectedText());
}

bool Dropdown::select(int index) {
    if (!acceptsInput()) return false;
    set(index, true);
    return true;
}

void Dropdown::awake() { refreshCaption(); }

void Dropdown::serialize(FieldBinder& b) {
    Selectable::serialize(b);
    b.field("options", options_);
    b.field("value", value_);
    b.field("captionText", captionText_);
    onValueChanged.serialize(b, "onValueChanged");
    // Clamped once both options and value are read, without notifying; awake() writes the caption.
    if (b.reading()) value_ = clamp(value_);
}

}  // namespace engine
