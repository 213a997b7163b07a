/*
 * Runs the click handlers only while input is accepted, holding keepAlive()'s result because a
 * handler may destroy the button.
 */
#include "engine/ui/Button.h"

#include "engine/core/ComponentRegistry.h"

namespace engine {

ENGINE_COMPONENT(Button)

bool Button::click() {
    if (!acceptsInput()) return false;
    auto keep = keepAlive();
    onClick.invoke();
    return true;
}

void Button::serialize(FieldBinder& b) {
    Selectable::serialize(b);
    onClick.serialize(b, "onClick");
}

}  // namespace engine
