#pragma once
#include "engine/core/Component.h"

namespace engine {

// Overrides the sizes the layout pass sees for its object; a negative value leaves it unset.
class LayoutElement : public Component {
public:
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    bool ignoreLayout = false;

    void serialize(FieldBinder& b) override;
};

}  // namespace engine
