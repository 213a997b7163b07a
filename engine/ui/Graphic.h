#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// What Text and Image share: a colour (tweens fade its alpha) and whether the UI ray cast
// sees it.
class Graphic : public Component {
public:
    const Color& color() const { return color_; }
    void setColor(const Color& c) { color_ = c; }
    float alpha() const { return color_.a; }
    void setAlpha(float a) { color_.a = a; }
    bool raycastTarget() const { return raycastTarget_; }
    void setRaycastTarget(bool on) { raycastTarget_ = on; }

    void serialize(FieldBinder& b) override;

protected:
    Color color_;
    bool raycastTarget_ = true;
};

}  // namespace engine
