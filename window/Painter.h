#pragma once
#include <vector>

#include <SDL.h>

#include "engine/core/Math.h"

namespace pibo::window {

// Filled shapes on an SDL renderer, in window pixels (origin upper left, y down), built from
// triangles so that software rendering blends them in one pass. An optional rotation about a
// pivot applies to everything drawn while it is set (Pibo lying down).
class Painter {
public:
    explicit Painter(SDL_Renderer* r) : r_(r) {}
    SDL_Renderer* renderer() const { return r_; }

    void setRotation(float degrees, engine::Vec2 pivot);
    void clearRotation() { rotating_ = false; }

    void rect(float x, float y, float w, float h, const engine::Color& c);
    // Top colour to bottom colour.
    void gradient(float x, float y, float w, float h, const engine::Color& top, const engine::Color& bottom);
    void ellipse(float cx, float cy, float rx, float ry, const engine::Color& c);
    void roundRect(float x, float y, float w, float h, float radius, const engine::Color& c);
    void polygon(const std::vector<engine::Vec2>& convex, const engine::Color& c);
    void line(engine::Vec2 a, engine::Vec2 b, float width, const engine::Color& c);
    // An arc of an ellipse from angle a0 to a1 (degrees, 0 = right, counter-clockwise on screen).
    void arc(float cx, float cy, float rx, float ry, float a0, float a1, float width, const engine::Color& c);
    // A pie slice from angle a0 sweeping `sweep` degrees (negative: clockwise on screen).
    void pie(float cx, float cy, float rx, float ry, float a0, float sweep, const engine::Color& c);
    // A soft ring of light fading outwards.
    void glow(float cx, float cy, float rx, float ry, const engine::Color& c);

    static SDL_Color toSdl(const engine::Color& c);

private:
    SDL_Vertex vertex(float x, float y, SDL_Color col) const;
    void flush();

    SDL_Renderer* r_;
    bool rotating_ = false;
    float cos_ = 1, sin_ = 0;
    engine::Vec2 pivot_;
    std::vector<SDL_Vertex> verts_;
};

}  // namespace pibo::window
