#pragma once
#include "engine/core/Math.h"

namespace pibo::window {

// From the device's coordinate systems to window pixels (origin upper left, y down): the
// window shows the whole device screen scaled by `scale`.
struct Projection {
    float screenW = 1080, screenH = 1920;  // device pixels
    float scale = 0.5f;

    // Device screen pixels (origin lower left, y up).
    engine::Vec2 fromScreen(engine::Vec2 p) const { return {p.x * scale, (screenH - p.y) * scale}; }
    // Canvas space (origin at the screen centre, y up).
    engine::Vec2 fromCanvas(engine::Vec2 p) const { return {(p.x + screenW / 2) * scale, (screenH / 2 - p.y) * scale}; }
    // Window pixels to device screen pixels.
    engine::Vec2 toScreen(float wx, float wy) const { return {wx / scale, screenH - wy / scale}; }
    float windowW() const { return screenW * scale; }
    float windowH() const { return screenH * scale; }
};

}  // namespace pibo::window
