/*
 * Converts between a 0..1 scroll position and the place of the content in canvas space. measure()
 * compares the two canvas rects and yields the range and the current offset; the getters divide
 * one by the other, and the setters move the content by the difference between the wanted and the
 * measured offset. The stored 0..1 values answer only when there is nothing to measure or no room
 * to scroll.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_COMPONENT(ScrollRect)

namespace {
// Builds a non-owning reference from a raw pointer, so the scroll rect does not keep its content
// or viewport alive.
std::weak_ptr<RectTransform> weakOf(RectTransform* rt) {
    if (!rt) return {};
    return std::static_pointer_cast<RectTransform>(rt->weak().lock());
}
// Measurements below a pixel's thousandth are noise from float sums.
constexpr float kEpsilon = 1e-3f;
}  // namespace

RectTransform* ScrollRect::content() const { return alive(content_); }
void ScrollRect::setContent(RectTransform* rt) { content_ = weakOf(rt); }
RectTransform* ScrollRect::viewport() const {
    if (auto* v = alive(viewport_)) return v;
    return gameObject() ? gameObject()->getComponent<RectTransform>() : nullptr;
}
void ScrollRect::setViewport(RectTransform* rt) { viewport_ = weakOf(rt); }

// For content 300 high in a viewport 100 high, extent is 200; with the content's top 50 above the
// viewport's, offset is 50 and the vertical position reads 1 - 50 / 200 = 0.75.
bool ScrollRect::measure(int axis, float& extent, float& offset) const {
    auto* c = content();
    if (!c || !c->gameObject()) return false;
    const UiRect cr = c->canvasRect();
    UiRect vr;
    if (auto* v = viewport(); v && v->gameObject()) vr = v->canvasRect();
    if (axis == 1) {
        extent = cr.height() - vr.height();
        offset = cr.max.y - vr.max.y;  // moved up from the top end
    } else {
        extent = cr.width() - vr.width();
        offset = vr.min.x - cr.min.x;  // moved left from the left end
    }
    return extent > kEpsilon;
}

float ScrollRect::verticalNormalizedPosition() const {
    float extent = 0, offset = 0;
    if (!measure(1, extent, offset)) return vertical01_;
    // Content lying beyond either end reads as that end.
    return std::clamp(1 - offset / extent, 0.f, 1.f);
}

float ScrollRect::horizontalNormalizedPosition() const {
    float extent = 0, offset = 0;
    if (!measure(0, extent, offset)) return horizontal01_;
    return std::clamp(offset / extent, 0.f, 1.f);
}

void ScrollRect::setVerticalNormalizedPosition(float v) {
    // std::clamp passes a NaN through, so it has to be turned away before it reaches the stored
    // value.
    if (std::isnan(v)) return;
    // Stored before measuring, so the value reads back even while the content fits.
    vertical01_ = std::clamp(v, 0.f, 1.f);
    float extent = 0, offset = 0;
    if (!measure(1, extent, offset)) return;
    auto* c = content();
    Vec2 p = c->canvasPosition();
    // With extent 200 and offset 50, a position of 0.25 asks for offset 150, so the content moves
    // up by 100.
    p.y += (1 - vertical01_) * extent - offset;
    c->setCanvasPosition(p);
}

void ScrollRect::setHorizontalNormalizedPosition(float h) {
    if (std::isnan(h)) return;
    horizontal01_ = std::clamp(h, 0.f, 1.f);
    float extent = 0, offset = 0;
    if (!measure(0, extent, offset)) return;
    auto* c = content();
    Vec2 p = c->canvasPosition();
    // The sign is opposite to the vertical case, because scrolling right moves the content left.
    p.x -= horizontal01_ * extent - offset;
    c->setCanvasPosition(p);
}

void ScrollRect::setNormalizedPosition(Vec2 p) {
    setHorizontalNormalizedPosition(p.x);
    setVerticalNormalizedPosition(p.y);
}

void ScrollRect::serialize(FieldBinder& b) {
    b.field("content", content_);
    b.field("viewport", viewport_);
    b.field("horizontal", horizontal_);
    b.field("vertical", vertical_);
    b.field("verticalNormalizedPosition", vertical01_);
    b.field("horizontalNormalizedPosition", horizontal01_);
    if (b.reading()) {
        vertical01_ = std::isnan(vertical01_) ? 1.f : std::clamp(vertical01_, 0.f, 1.f);
        horizontal01_ = std::isnan(horizontal01_) ? 0.f : std::clamp(horizontal01_, 0.f, 1.f);
    }
}

}  // namespace engine
