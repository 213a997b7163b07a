#pragma once
#include "engine/core/Component.h"

namespace pibo {

// Marks a UI element that lets touches through to the gestures on the world.
class GesturesPass : public engine::Component {};

}  // namespace pibo
