#pragma once
#include "engine/core/Component.h"

namespace engine {

// Stacks the children that take part in layout from the top down: the first child's top edge
// at paddingTop below the group's top edge, then `spacing` between children. Only vertical
// positions are set; with controlChildHeight each child also gets its preferred height.
class VerticalLayoutGroup : public Component {
public:
    float spacing = 0;
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    bool controlChildHeight = false;

    // Positions the children now (the layout pass calls it).
    void arrange();
    // The children's stacked height with paddings and spacing.
    float stackedHeight() const;

    // Authored layouts are laid out as they come up.
    void onEnable() override;
    void serialize(FieldBinder& b) override;

private:
    float childHeight(const GameObject& child) const;
};

}  // namespace engine
