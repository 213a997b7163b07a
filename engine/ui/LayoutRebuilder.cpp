/*
 * Runs the layout pass and answers the size questions it depends on. A change enters through
 * markChanged(), which climbs to the top of an unbroken run of layout nodes and hands that object
 * to a depth-first walk. The measuring functions keep no state: each call looks at the components
 * and child rects as they are at that moment, so a result is only as current as the last rebuild
 * below the object.
 */
#include "engine/ui/LayoutRebuilder.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace engine {

namespace {
// First component of type T that is neither destroyed nor disabled, or null. Destroyed components
// can still be in the list, hence the test.
template <class T>
T* enabledOn(const GameObject& obj) {
    for (auto& c : obj.components())
        if (!c->isDestroyed() && c->enabled())
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

void rebuildNode(GameObject& obj) {
    const auto kids = obj.children();  // fitting never reparents, but stay safe
    for (auto& k : kids)
        if (!k->isDestroyed()) rebuildNode(*k);
    // The fitter runs before the group, so the group arranges children inside a size that is
    // already settled.
    if (auto* f = enabledOn<ContentSizeFitter>(obj)) f->fit();
    if (auto* g = enabledOn<VerticalLayoutGroup>(obj)) g->arrange();
}

// The maximum starts at 0, so an object without counted children measures 0 and negative sizes are
// ignored.
template <class F>
float largestChild(const GameObject& obj, F&& measure) {
    float m = 0;
    for (auto& c : obj.children())
        if (LayoutRebuilder::takesPartInLayout(*c)) m = std::max(m, measure(*c));
    return m;
}
}  // namespace

bool LayoutRebuilder::takesPartInLayout(const GameObject& obj) {
    if (obj.isDestroyed() || !obj.activeSelf()) return false;
    auto* le = enabledOn<LayoutElement>(obj);
    return !(le && le->ignoreLayout);
}

bool LayoutRebuilder::isLayoutNode(const GameObject& obj) {
    return enabledOn<ContentSizeFitter>(obj) || enabledOn<VerticalLayoutGroup>(obj);
}

void LayoutRebuilder::rebuild(GameObject& root) { rebuildNode(root); }

// The climb stops at the first parent that is not a layout node, so a plain object in between
// shields the groups above it.
void LayoutRebuilder::markChanged(GameObject& obj) {
    GameObject* root = &obj;
    for (GameObject* p = obj.parent(); p && isLayoutNode(*p); p = p->parent()) root = p;
    if (isLayoutNode(*root)) rebuild(*root);
}

float LayoutRebuilder::preferredHeight(const GameObject& obj) {
    // Zero counts as a set size here; only a negative value falls through to the next source.
    if (auto* le = enabledOn<LayoutElement>(obj); le && le->preferredHeight >= 0) return le->preferredHeight;
    if (auto* g = enabledOn<VerticalLayoutGroup>(obj)) return g->stackedHeight();
    if (auto* t = enabledOn<Text>(obj)) return t->preferredHeight();
    return largestChild(obj, [](const GameObject& c) { return RectTransform::sizeOf(&c).y; });
}

// For a group with paddings of 10 and 10 and a widest child of 80, the result is 100.
float LayoutRebuilder::preferredWidth(const GameObject& obj) {
    if (auto* le = enabledOn<LayoutElement>(obj); le && le->preferredWidth >= 0) return le->preferredWidth;
    if (auto* g = enabledOn<VerticalLayoutGroup>(obj))
        return g->paddingLeft + g->paddingRight +
               largestChild(obj, [](const GameObject& c) { return RectTransform::sizeOf(&c).x; });
    if (auto* t = enabledOn<Text>(obj)) return t->preferredWidth();
    return largestChild(obj, [](const GameObject& c) { return RectTransform::sizeOf(&c).x; });
}

float LayoutRebuilder::minWidth(const GameObject& obj) {
    auto* le = enabledOn<LayoutElement>(obj);
    return le && le->minWidth >= 0 ? le->minWidth : 0.f;
}

float LayoutRebuilder::minHeight(const GameObject& obj) {
    auto* le = enabledOn<LayoutElement>(obj);
    return le && le->minHeight >= 0 ? le->minHeight : 0.f;
}

}  // namespace engine
