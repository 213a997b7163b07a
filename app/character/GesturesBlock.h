#pragma once
#include "engine/core/Component.h"

namespace pibo {

// Marks a UI element as one that keeps touches for itself (what any UI graphic does already).
class GesturesBlock : public engine::Component {};

}  // namespace pibo
