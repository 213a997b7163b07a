/*
 * Holds an edited text and mirrors it into a text component, with a placeholder enabled only while
 * the text is empty. Typing and limit changes go through set(), which cuts to the limit, updates
 * the display and then notifies. Loading cuts the text silently, and awake() brings the display up
 * to date.
 */
#include "engine/ui/InputField.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMetrics.h"

namespace engine {

ENGINE_COMPONENT(InputField)

namespace {
// Gives a typed weak reference, so the field does not own the components it shows; null gives an
// empty one.
template <class T>
std::weak_ptr<T> weakOf(T* c) {
    if (!c) return {};
    return std::static_pointer_cast<T>(c->weak().lock());
}
}  // namespace

Text* InputField::textComponent() const { return alive(textComponent_); }
void InputField::setTextComponent(Text* t) {
    textComponent_ = weakOf(t);
    refreshDisplay();
}
Graphic* InputField::placeholder() const { return alive(placeholder_); }
void InputField::setPlaceholder(Graphic* g) {
    placeholder_ = weakOf(g);
    refreshDisplay();
}

std::string InputField::limited(std::string t) const {
    // The limit counts code points, not bytes, so an accented letter stored as one code point
    // counts once; 0 means no limit.
    if (characterLimit_ > 0 && TextMetrics::codePointCount(t) > size_t(characterLimit_))
        return TextMetrics::truncate(t, size_t(characterLimit_));
    return t;
}

void InputField::setCharacterLimit(int n) {
    // The current text then goes through set() again: a new limit of 3 cuts "abcde" to "abc" and
    // notifies, while one that cuts nothing stays silent.
    characterLimit_ = n < 0 ? 0 : n;
    set(text_, true);
}

void InputField::set(std::string t, bool notify) {
    t = limited(std::move(t));
    // Compared after cutting, so typing past a full limit changes and notifies nothing.
    if (t == text_) return;
    text_ = std::move(t);
    // Done before notifying, so handlers find the display already matching the text.
    refreshDisplay();
    auto keep = keepAlive();
    if (notify) onValueChanged.invoke(text_);
}

void InputField::refreshDisplay() {
    if (auto* t = textComponent()) t->setText(text_);
    if (auto* p = placeholder()) p->setEnabled(text_.empty());
}

bool InputField::enterText(std::string t) {
    // True means the input was accepted, even if the text stays the same.
    if (readOnly_ || !acceptsInput()) return false;
    set(std::move(t), true);
    return true;
}

bool InputField::endEdit() {
    // Unlike enterText(), this does not test readOnly_, so a read-only field can still report the
    // end of editing.
    if (!acceptsInput()) return false;
    auto keep = keepAlive();
    onEndEdit.invoke(text_);
    return true;
}

void InputField::awake() { refreshDisplay(); }

void InputField::serialize(FieldBinder& b) {
    Selectable::serialize(b);
    b.field("text", text_);
    b.field("characterLimit", characterLimit_);
    b.field("readOnly", readOnly_);
    b.field("textComponent", textComponent_);
    b.field("placeholder", placeholder_);
    onValueChanged.serialize(b, "onValueChanged");
    onEndEdit.serialize(b, "onEndEdit");
    if (b.reading()) {
        if (characterLimit_ < 0) characterLimit_ = 0;
        text_ = limited(std::move(text_));
    }
}

}  // namespace engine
