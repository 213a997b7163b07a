#pragma once
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

// A push button. Authored data binds "onClick" to handlers by name.
class Button : public Selectable {
public:
    UiEvent<> onClick;

    // The child's click: runs the handlers when the button takes input; false otherwise.
    bool click();

    void serialize(FieldBinder& b) override;
};

}  // namespace engine
