#pragma once
#include <memory>
#include <string>

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Graphic;
class Text;

// A text entry. The text (UTF-8) is cut to characterLimit code points (0: no limit), whether
// the child types it or code sets it. `textComponent` shows the text; `placeholder` is enabled
// while the text is empty. A read-only field refuses typing but code may still set it.
class InputField : public Selectable {
public:
    UiEvent<std::string> onValueChanged;
    UiEvent<std::string> onEndEdit;

    const std::string& text() const { return text_; }
    void setText(std::string t) { set(std::move(t), true); }
    void setTextWithoutNotify(std::string t) { set(std::move(t), false); }
    int characterLimit() const { return characterLimit_; }
    void setCharacterLimit(int n);
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    Text* textComponent() const;
    void setTextComponent(Text* t);
    Graphic* placeholder() const;
    void setPlaceholder(Graphic* g);

    // The child replacing the field's text (typing, pasting, dictation).
    bool enterText(std::string t);
    // The child finishing the edit (submit or leaving the field): onEndEdit with the text.
    bool endEdit();

    void awake() override;
    void serialize(FieldBinder& b) override;

private:
    void set(std::string t, bool notify);
    std::string limited(std::string t) const;
    void refreshDisplay();

    std::string text_;
    int characterLimit_ = 0;
    bool readOnly_ = false;
    std::weak_ptr<Text> textComponent_;
    std::weak_ptr<Graphic> placeholder_;
};

}  // namespace engine
