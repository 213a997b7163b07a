/*
 * Lays UI rects over the plain object transform. An attached rect's position lives only in
 * localPosition; the anchored position and offsets are worked out from it with the anchors, pivot,
 * sizeDelta and parent size. Sizes resolve upward through the parents to the root canvas, which
 * has the screen's size, and canvas-space functions add up positions and scales below that root. A
 * position read by serialize stays pending until the parents are known; it is then applied once,
 * or dropped if code has placed the object first.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>
#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/json/Json.h"
#include "engine/ui/Canvas.h"

namespace engine {

ENGINE_COMPONENT(RectTransform)

namespace {
Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
Vec2 one() { return {1, 1}; }

RectTransform* rectOn(const GameObject* obj) { return obj ? obj->getComponent<RectTransform>() : nullptr; }
bool isRoot(const GameObject* obj) { return obj && Canvas::rootCanvasOf(obj) == obj; }
}  // namespace

// No parent counts as the whole screen, and so does a root canvas whatever its own rect says. An
// object without a rect has size zero, so its children get their sizeDelta alone.
Vec2 RectTransform::sizeOf(const GameObject* obj) {
    if (!obj || isRoot(obj)) return Canvas::screenSize();
    if (auto* rt = rectOn(obj)) return rt->size();
    return {0, 0};
}

Vec2 RectTransform::pivotOf(const GameObject* obj) {
    if (obj && !isRoot(obj))
        if (auto* rt = rectOn(obj)) return rt->pivot_;
    // Canvas space has its origin at the screen centre, so a root canvas acts as if its pivot were
    // there.
    return {0.5f, 0.5f};
}

bool RectTransform::isRootCanvas() const { return isRoot(gameObject()); }

Vec2 RectTransform::parentSize() const { return sizeOf(gameObject() ? gameObject()->parent() : nullptr); }

// The point, in the parent's local space, that the anchored position is measured from. The pivot
// picks a spot between the two anchors, and the parent's own pivot is its local origin: with a 200
// by 100 parent pivoted at its centre and both anchors at (0, 0), this is (-100, -50).
Vec2 RectTransform::anchorReference() const {
    if (!gameObject() || isRootCanvas()) return {0, 0};
    const GameObject* parent = gameObject()->parent();
    const Vec2 ps = sizeOf(parent);
    const Vec2 pp = pivotOf(parent);
    const Vec2 at{lerp(anchorMin_.x, anchorMax_.x, pivot_.x), lerp(anchorMin_.y, anchorMax_.y, pivot_.y)};
    return mul(ps, sub(at, pp));
}

void RectTransform::applyAuthoredPosition() const {
    if (!hasAuthored_ || !gameObject()) return;
    // Cleared before the check below, so the pending position is used or dropped only once.
    hasAuthored_ = false;
    if (builtKnown_ && gameObject()->transform.localPosition != builtLocal_) return;  // code placed it already
    const_cast<RectTransform*>(this)->setAnchoredPosition(authored_);
}

Vec2 RectTransform::anchoredPosition() const {
    applyAuthoredPosition();
    if (!gameObject()) return detachedPosition_;
    const auto& lp = gameObject()->transform.localPosition;
    return sub({lp.x, lp.y}, anchorReference());
}

void RectTransform::setAnchoredPosition(Vec2 p) {
    hasAuthored_ = false;
    if (!gameObject()) {
        detachedPosition_ = p;
        return;
    }
    // Only x and y are written; the object's z stays as it was.
    const Vec2 local = add(p, anchorReference());
    auto& lp = gameObject()->transform.localPosition;
    lp.x = local.x;
    lp.y = local.y;
}

void RectTransform::setAnchorMin(Vec2 a) {
    // Read under the old anchors, which also settles a pending authored position, and written back
    // under the new ones. The anchored position stays the same while localPosition shifts with the
    // reference point; setAnchorMax and setPivot work the same way.
    const Vec2 ap = anchoredPosition();
    anchorMin_ = a;
    setAnchoredPosition(ap);
}

void RectTransform::setAnchorMax(Vec2 a) {
    const Vec2 ap = anchoredPosition();
    anchorMax_ = a;
    setAnchoredPosition(ap);
}

void RectTransform::setPivot(Vec2 p) {
    const Vec2 ap = anchoredPosition();
    pivot_ = p;
    setAnchoredPosition(ap);
}

Vec2 RectTransform::offsetMin() const { return sub(anchoredPosition(), mul(sizeDelta_, pivot_)); }

Vec2 RectTransform::offsetMax() const { return add(anchoredPosition(), mul(sizeDelta_, sub(one(), pivot_))); }

// Moves the lower left corner and keeps the upper right one still. With anchored x 0, width 100
// and pivot 0.5, moving the left offset from -50 to -30 gives d = 20, width 80 and anchored x 10,
// so the right edge stays at 50.
void RectTransform::setOffsetMin(Vec2 v) {
    const Vec2 d = sub(v, offsetMin());
    const Vec2 ap = anchoredPosition();
    sizeDelta_ = sub(sizeDelta_, d);
    setAnchoredPosition(add(ap, mul(d, sub(one(), pivot_))));
}

void RectTransform::setOffsetMax(Vec2 v) {
    const Vec2 d = sub(v, offsetMax());
    const Vec2 ap = anchoredPosition();
    sizeDelta_ = add(sizeDelta_, d);
    setAnchoredPosition(add(ap, mul(d, pivot_)));
}

Vec2 RectTransform::size() const {
    if (isRootCanvas()) return Canvas::screenSize();
    return add(mul(parentSize(), sub(anchorMax_, anchorMin_)), sizeDelta_);
}

// Solves size() for sizeDelta: in a 200 wide parent with anchors 0 to 1, a width of 150 stores
// -50.
void RectTransform::setSize(Vec2 s) { sizeDelta_ = sub(s, mul(parentSize(), sub(anchorMax_, anchorMin_))); }

void RectTransform::setWidth(float w) { setSize({w, size().y}); }
void RectTransform::setHeight(float h) { setSize({size().x, h}); }

Vec2 RectTransform::canvasScaleOf(const GameObject& obj) {
    const GameObject* root = Canvas::rootCanvasOf(&obj);
    Vec2 s = one();
    // Stops below the root canvas, whose own scale is left out; with no canvas it runs to the top
    // of the tree.
    for (const GameObject* o = &obj; o && o != root; o = o->parent())
        s = mul(s, {o->transform.localScale.x, o->transform.localScale.y});
    return s;
}

Vec2 RectTransform::canvasPositionOf(const GameObject& obj) {
    const GameObject* root = Canvas::rootCanvasOf(&obj);
    std::vector<const GameObject*> chain;  // from obj up to just below the root canvas
    for (const GameObject* o = &obj; o && o != root; o = o->parent()) chain.push_back(o);
    Vec2 pos{0, 0}, scale = one();
    // Walks from the top down, since each local position is scaled by its ancestors but not by
    // itself: a parent at 100 with scale 2 puts a child at local 10 on 120.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const auto& t = (*it)->transform;
        pos = add(pos, mul(scale, {t.localPosition.x, t.localPosition.y}));
        scale = mul(scale, {t.localScale.x, t.localScale.y});
    }
    return pos;
}

void RectTransform::setCanvasPositionOf(GameObject& obj, Vec2 p) {
    const GameObject* root = Canvas::rootCanvasOf(&obj);
    if (&obj == root) return;
    const GameObject* parent = obj.parent();
    Vec2 ppos{0, 0}, pscale = one();
    if (parent && parent != root) {
        ppos = canvasPositionOf(*parent);
        pscale = canvasScaleOf(*parent);
    }
    auto& lp = obj.transform.localPosition;
    // Undoes canvasPositionOf for one object. An axis whose parent scale is 0 cannot be solved and
    // keeps its old value.
    if (pscale.x != 0) lp.x = (p.x - ppos.x) / pscale.x;
    if (pscale.y != 0) lp.y = (p.y - ppos.y) / pscale.y;
}

UiRect RectTransform::canvasRectOf(const GameObject& obj) {
    const Vec2 scale = canvasScaleOf(obj);
    const Vec2 sz = sizeOf(&obj);
    // The absolute scale keeps a mirrored object's extent from turning negative.
    const Vec2 scaled{sz.x * std::fabs(scale.x), sz.y * std::fabs(scale.y)};
    const Vec2 pos = canvasPositionOf(obj);
    const Vec2 lo = sub(pos, mul(scaled, pivotOf(&obj)));
    return {lo, add(lo, scaled)};
}

void RectTransform::reparentKeepingScreenPosition(GameObject& obj, GameObject* parent) {
    // Taken before the parent changes, because the same localPosition means another place under
    // the new parent.
    const Vec2 p = canvasPositionOf(obj);
    obj.setParent(parent, false);
    setCanvasPositionOf(obj, p);
}

// Screen points count from the lower left corner: on an 800 by 600 screen, (800, 0) becomes (400,
// -300).
Vec2 RectTransform::screenToCanvas(Vec2 s) {
    const Vec2 sz = Canvas::screenSize();
    return {s.x - sz.x / 2, s.y - sz.y / 2};
}

Vec2 RectTransform::canvasToScreen(Vec2 c) {
    const Vec2 sz = Canvas::screenSize();
    return {c.x + sz.x / 2, c.y + sz.y / 2};
}

Vec2 RectTransform::canvasPosition() const { return gameObject() ? canvasPositionOf(*gameObject()) : Vec2{}; }

void RectTransform::setCanvasPosition(Vec2 p) {
    if (gameObject()) setCanvasPositionOf(*gameObject(), p);
}

UiRect RectTransform::canvasRect() const { return gameObject() ? canvasRectOf(*gameObject()) : UiRect{}; }

void RectTransform::serialize(FieldBinder& b) {
    b.field("anchorMin", anchorMin_);
    b.field("anchorMax", anchorMax_);
    b.field("pivot", pivot_);
    b.field("sizeDelta", sizeDelta_);
    if (!b.reading()) {
        // A clone of an object that never woke carries the position it was authored with.
        if (hasAuthored_) b.field("anchoredPosition", authored_);
        return;
    }
    // Read as raw Json first to tell an absent position from an authored one; when absent, nothing
    // becomes pending.
    Json probe;
    b.field("anchoredPosition", probe);
    if (probe.is_null()) return;
    Vec2 p;
    b.field("anchoredPosition", p);
    authored_ = p;
    hasAuthored_ = true;
    // Once the tree is built its parents are known; the tree's root waits until it wakes.
    b.readRef(Json("."), [this](GameObject*) {
        GameObject* self = gameObject();
        if (!self || !hasAuthored_) return;
        // Remembers where the built object stands, so a later difference shows that code has moved
        // it.
        builtLocal_ = self->transform.localPosition;
        builtKnown_ = true;
        if (self->parent()) applyAuthoredPosition();
    });
}

}  // namespace engine
