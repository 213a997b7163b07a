#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class RectTransform;

// A scroll view: `content` moves inside `viewport` (the scroll rect's own rect when unset).
// Normalised positions run 0..1: vertical 1 shows the top of the content and 0 its bottom,
// horizontal 0 its left and 1 its right. Setting one clamps it and moves the content; reading
// one measures where the content is (the last value set while the content fits the viewport).
// There is no drag simulation: velocity is kept for the caller and stopMovement clears it.
class ScrollRect : public Component {
public:
    RectTransform* content() const;
    void setContent(RectTransform* rt);
    RectTransform* viewport() const;
    void setViewport(RectTransform* rt);
    bool horizontal() const { return horizontal_; }
    void setHorizontal(bool on) { horizontal_ = on; }
    bool vertical() const { return vertical_; }
    void setVertical(bool on) { vertical_ = on; }

    float verticalNormalizedPosition() const;
    void setVerticalNormalizedPosition(float v);
    float horizontalNormalizedPosition() const;
    void setHorizontalNormalizedPosition(float h);
    Vec2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
    void setNormalizedPosition(Vec2 p);

    Vec2 velocity() const { return velocity_; }
    void setVelocity(Vec2 v) { velocity_ = v; }
    void stopMovement() { velocity_ = {0, 0}; }

    void serialize(FieldBinder& b) override;

private:
    // How far the content can move on an axis (0 = x, 1 = y) and how far it has moved from
    // its top or left end; false without content or when it fits the viewport.
    bool measure(int axis, float& extent, float& offset) const;

    std::weak_ptr<RectTransform> content_;
    std::weak_ptr<RectTransform> viewport_;
    bool horizontal_ = true;
    bool vertical_ = true;
    float vertical01_ = 1;
    float horizontal01_ = 0;
    Vec2 velocity_;
};

}  // namespace engine
