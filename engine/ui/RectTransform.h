#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class GameObject;

// An axis-aligned rectangle in canvas space.
struct UiRect {
    Vec2 min, max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
    bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// The rectangle of a UI object, measured against its parent's rectangle.
//
// Model, kept small on purpose:
// - The object's local position (x, y) is where its pivot sits relative to the parent's pivot;
//   it is the one stored position, so moving the transform (tweens) moves the rect too.
//   anchoredPosition = local position - anchor reference point, where the reference point is
//   the spot between the anchors chosen by the pivot, in the parent's rect.
// - Size = parent size x (anchorMax - anchorMin) + sizeDelta. A root canvas is the screen.
//   A parent without a rect counts as a point (size 0); an object without a parent lies on
//   the screen.
// - Canvas space is the root canvas's: origin at the screen centre, y up, pixels. The canvas
//   position of an object is the sum of the local positions from just below the root canvas
//   down to it, each scaled by the scales above it; rotation is ignored.
// Authored data may give "anchoredPosition" instead of the object's "position": it is applied
// once the authored tree is built (for the tree's root, when it first wakes under its final
// parent, unless code has moved it by then).
class RectTransform : public Component {
public:
    Vec2 anchoredPosition() const;
    void setAnchoredPosition(Vec2 p);
    Vec2 sizeDelta() const { return sizeDelta_; }
    void setSizeDelta(Vec2 s) { sizeDelta_ = s; }
    // Changing anchors or the pivot keeps the anchored position, like code on the real thing.
    Vec2 anchorMin() const { return anchorMin_; }
    void setAnchorMin(Vec2 a);
    Vec2 anchorMax() const { return anchorMax_; }
    void setAnchorMax(Vec2 a);
    Vec2 pivot() const { return pivot_; }
    void setPivot(Vec2 p);

    // Lower-left and upper-right corners relative to the anchors, in pixels.
    Vec2 offsetMin() const;
    void setOffsetMin(Vec2 v);
    Vec2 offsetMax() const;
    void setOffsetMax(Vec2 v);

    // The rect's width and height.
    Vec2 size() const;
    float width() const { return size().x; }
    float height() const { return size().y; }
    // Sets the size with the current anchors (the pivot stays where it is).
    void setSize(Vec2 s);
    void setWidth(float w);
    void setHeight(float h);

    Vec2 canvasPosition() const;
    void setCanvasPosition(Vec2 p);
    UiRect canvasRect() const;

    void awake() override { applyAuthoredPosition(); }
    void serialize(FieldBinder& b) override;

    // The same measures for any object (one without a rect has size 0).
    static Vec2 sizeOf(const GameObject* obj);
    static Vec2 pivotOf(const GameObject* obj);
    static Vec2 canvasPositionOf(const GameObject& obj);
    static Vec2 canvasScaleOf(const GameObject& obj);
    static void setCanvasPositionOf(GameObject& obj, Vec2 p);
    static UiRect canvasRectOf(const GameObject& obj);
    // Moves `obj` under `parent` (null: its scene's root) keeping its place on the screen.
    static void reparentKeepingScreenPosition(GameObject& obj, GameObject* parent);
    // Screen pixels (origin lower left, y up) to canvas space and back.
    static Vec2 screenToCanvas(Vec2 screenPoint);
    static Vec2 canvasToScreen(Vec2 canvasPoint);

private:
    Vec2 parentSize() const;
    Vec2 anchorReference() const;
    bool isRootCanvas() const;
    void applyAuthoredPosition() const;

    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 sizeDelta_{100, 100};
    Vec2 detachedPosition_;  // until the component is on an object
    // An authored anchored position not yet applied, and the local position it was built with.
    mutable bool hasAuthored_ = false;
    Vec2 authored_;
    Vec3 builtLocal_;
    bool builtKnown_ = false;
};

}  // namespace engine
