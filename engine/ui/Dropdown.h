#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Text;

// A choice among text options; `value` is the chosen index, kept within the options (0 with
// none). `captionText` shows the chosen option.
class Dropdown : public Selectable {
public:
    UiEvent<int> onValueChanged;

    const std::vector<std::string>& options() const { return options_; }
    // Replaces the options; the value is clamped to them without notifying.
    void setOptions(std::vector<std::string> options);
    void addOptions(const std::vector<std::string>& options);
    void clearOptions();
    int value() const { return value_; }
    void setValue(int v) { set(v, true); }
    void setValueWithoutNotify(int v) { set(v, false); }
    // The chosen option's text ("" with no options).
    std::string selectedText() const;
    Text* captionText() const;
    void setCaptionText(Text* t);

    // The child picking option `index`.
    bool select(int index);

    void awake() override;
    void serialize(FieldBinder& b) override;

private:
    int clamp(int v) const;
    void set(int v, bool notify);
    void refreshCaption();

    std::vector<std::string> options_;
    int value_ = 0;
    std::weak_ptr<Text> captionText_;
};

}  // namespace engine
