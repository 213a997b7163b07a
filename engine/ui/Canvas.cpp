/*
 * Finds the canvas that governs an object by walking from the object up through its parents, and
 * passes screen size reads and writes to the current engine's device. The walks count enabled
 * canvases only. No result is cached, so reparenting an object or disabling a canvas shows in the
 * next call.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/device/Device.h"

namespace engine {

ENGINE_COMPONENT(Canvas)

namespace {
// Without an engine: a phone in portrait, the size the authored layouts are made for.
constexpr Vec2 kDefaultScreen{1080, 1920};
}  // namespace

Vec2 Canvas::screenSize() {
    auto* e = Engine::currentOrNull();
    if (!e) return kDefaultScreen;
    return {float(e->device().screenWidth()), float(e->device().screenHeight())};
}

void Canvas::setScreenSize(Vec2 size) {
    // The casts drop fractions, so 1080.9 becomes 1080; without an engine the call does nothing.
    if (auto* e = Engine::currentOrNull()) e->device().setScreenSize(int(size.x), int(size.y));
}

void Canvas::serialize(FieldBinder& b) {
    b.field("sortOrder", sortOrder_);
    b.field("overrideSorting", overrideSorting_);
}

Canvas* Canvas::enabledCanvasOn(const GameObject* obj) {
    if (!obj) return nullptr;
    for (auto& c : obj->components())
        if (!c->isDestroyed() && c->enabled())
            if (auto* cv = dynamic_cast<Canvas*>(c.get())) return cv;
    return nullptr;
}

GameObject* Canvas::rootCanvasOf(const GameObject* obj) {
    const GameObject* root = nullptr;
    // There is no early exit: each later hit lies further out and replaces the one before, so the
    // last is the root.
    for (const GameObject* o = obj; o; o = o->parent())
        if (enabledCanvasOn(o)) root = o;
    return const_cast<GameObject*>(root);
}

Canvas* Canvas::sortingCanvasOf(const GameObject* obj) {
    Canvas* outermost = nullptr;
    for (const GameObject* o = obj; o; o = o->parent())
        if (auto* cv = enabledCanvasOn(o)) {
            // With B inside root A and the object inside B, the answer is B if it overrides
            // sorting, else A.
            if (cv->overrideSorting_) return cv;
            outermost = cv;
        }
    return outermost;
}

bool Canvas::isRootCanvas() const { return gameObject() && rootCanvasOf(gameObject()) == gameObject(); }

}  // namespace engine
