#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// A surface that UI is drawn on. Every canvas is a screen overlay: the outermost canvas of a
// tree (its root canvas) covers the whole screen, with the origin of canvas space at the centre
// of the screen, y up, in pixels. Nested canvases are laid out like any other rect.
class Canvas : public Component {
public:
    int sortOrder() const { return sortOrder_; }
    void setSortOrder(int o) { sortOrder_ = o; }
    // A nested canvas sorts by its own order only when it overrides its root's.
    bool overrideSorting() const { return overrideSorting_; }
    void setOverrideSorting(bool on) { overrideSorting_ = on; }
    bool isRootCanvas() const;

    void serialize(FieldBinder& b) override;

    // The screen in pixels: the current engine's device screen.
    static Vec2 screenSize();
    static void setScreenSize(Vec2 size);

    // The outermost object at or above `obj` with an enabled canvas (null when there is none).
    static GameObject* rootCanvasOf(const GameObject* obj);
    // The canvas whose order sorts `obj`: the nearest overriding one, else the root canvas.
    static Canvas* sortingCanvasOf(const GameObject* obj);
    static Canvas* enabledCanvasOn(const GameObject* obj);

private:
    int sortOrder_ = 0;
    bool overrideSorting_ = false;
};

}  // namespace engine
