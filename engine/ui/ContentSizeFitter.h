#pragma once
#include "engine/core/Component.h"

namespace engine {

// Sizes its object's rect to the object's preferred or minimum size (see LayoutRebuilder),
// around the pivot. Width is fitted before height, since a text's height depends on its width.
class ContentSizeFitter : public Component {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };

    FitMode horizontalFit() const { return horizontalFit_; }
    void setHorizontalFit(FitMode m) { horizontalFit_ = m; }
    FitMode verticalFit() const { return verticalFit_; }
    void setVerticalFit(FitMode m) { verticalFit_ = m; }

    // Re-runs the layout of this object and everything below it.
    void refresh();
    // Fits this object alone (the layout pass calls it after the children).
    void fit();

    // Authored layouts are laid out as they come up.
    void onEnable() override;
    void serialize(FieldBinder& b) override;

private:
    FitMode horizontalFit_ = FitMode::Unconstrained;
    FitMode verticalFit_ = FitMode::Unconstrained;
};

}  // namespace engine
