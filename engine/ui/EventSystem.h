#pragma once
#include "engine/core/Component.h"

namespace engine {

// The switch for UI input. While an event system exists in the loaded scenes but none is
// active and enabled, the controls ignore the child's input (clicks, presses, typing); code
// that sets values directly is not affected. A tree built without any event system (scenes
// made in code) takes input.
class EventSystem : public Component {
public:
    static bool inputEnabled();
};

}  // namespace engine
