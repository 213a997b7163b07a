/*
 * Holds a label's string and font size and reports changes to them. A new string first re-runs the
 * layout and then goes to the observers, a list shared by all labels; a new font size only re-runs
 * the layout.
 */
#include "engine/ui/Text.h"

#include <map>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextMetrics.h"

namespace engine {

ENGINE_COMPONENT(Text)

namespace {
std::map<int, Text::Observer>& observers() {
    static std::map<int, Text::Observer> m;
    return m;
}
int g_nextObserver = 1;
}  // namespace

int Text::addObserver(Observer fn) {
    const int id = g_nextObserver++;
    observers()[id] = std::move(fn);
    return id;
}

void Text::removeObserver(int id) { observers().erase(id); }

void Text::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    changed();
    if (!gameObject() || observers().empty()) return;
    // Path and text are copied up front, so each observer of this change gets the same pair
    // whatever earlier ones did.
    const std::string path = gameObject()->path();
    const std::string value = text_;  // an observer may change the text again
    // Iterating over a copy lets observers add or remove observers while running; one removed
    // midway is still called this time.
    auto snapshot = observers();
    for (auto& [id, fn] : snapshot)
        if (fn) fn(path, value);
}

void Text::setFontSize(int size) {
    if (size == fontSize_) return;
    fontSize_ = size;
    changed();
}

void Text::changed() {
    if (gameObject()) LayoutRebuilder::markChanged(*gameObject());
}

float Text::preferredHeight() const {
    // Off an object the width is 0, which TextMetrics treats as no wrapping.
    const float width = gameObject() ? RectTransform::sizeOf(gameObject()).x : 0.f;
    return TextMetrics::preferredHeight(text_, static_cast<float>(fontSize_), width);
}

float Text::preferredWidth() const { return TextMetrics::preferredWidth(text_, static_cast<float>(fontSize_)); }

void Text::serialize(FieldBinder& b) {
    Graphic::serialize(b);
    b.field("text", text_);
    b.field("fontSize", fontSize_);
}

}  // namespace engine
