/*
 * Turns each shape into a list of coloured triangles in verts_ and sends it to SDL. The shape
 * methods pass their corners through vertex(), which applies the rotation if one is set, and end
 * in flush(), which draws the list and empties it. The rotation is shared state: it stays on for
 * later shapes until clearRotation().
 */
#include "window/Painter.h"

#include <algorithm>
#include <cmath>

namespace pibo::window {

namespace {
constexpr float kPi = 3.14159265358979f;

// A full ellipse gets 0.6 segments per pixel of radius: 50 gives 30. Below 20 the count stays at
// 12, and from about 107 up at 64.
int segmentsFor(float r) { return std::clamp(int(r * 0.6f), 12, 64); }
}  // namespace

SDL_Color Painter::toSdl(const engine::Color& c) {
    // Adding 0.5 rounds to the nearest step instead of cutting off: 0.5 becomes 128.
    auto u8 = [](float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return {u8(c.r), u8(c.g), u8(c.b), u8(c.a)};
}

void Painter::setRotation(float degrees, engine::Vec2 pivot) {
    rotating_ = true;
    cos_ = std::cos(degrees * kPi / 180);
    sin_ = std::sin(degrees * kPi / 180);
    pivot_ = pivot;
}

// With y pointing down, this turns clockwise on screen for positive degrees: at 90, a point right
// of the pivot lands below it.
SDL_Vertex Painter::vertex(float x, float y, SDL_Color col) const {
    if (rotating_) {
        const float dx = x - pivot_.x, dy = y - pivot_.y;
        x = pivot_.x + dx * cos_ - dy * sin_;
        y = pivot_.y + dx * sin_ + dy * cos_;
    }
    SDL_Vertex v;
    v.position = {x, y};
    v.color = col;
    v.tex_coord = {0, 0};
    return v;
}

void Painter::flush() {
    // With no texture, SDL blends geometry by the renderer's draw blend mode, so translucent
    // colours need that set to blending beforehand.
    if (!verts_.empty()) SDL_RenderGeometry(r_, nullptr, verts_.data(), int(verts_.size()), nullptr, 0);
    verts_.clear();
}

void Painter::rect(float x, float y, float w, float h, const engine::Color& c) {
    if (w <= 0 || h <= 0 || c.a <= 0) return;
    const SDL_Color col = toSdl(c);
    verts_ = {vertex(x, y, col), vertex(x + w, y, col),     vertex(x + w, y + h, col),
              vertex(x, y, col), vertex(x + w, y + h, col), vertex(x, y + h, col)};
    flush();
}

void Painter::gradient(float x, float y, float w, float h, const engine::Color& top, const engine::Color& bottom) {
    const SDL_Color a = toSdl(top), b = toSdl(bottom);
    verts_ = {vertex(x, y, a), vertex(x + w, y, a),     vertex(x + w, y + h, b),
              vertex(x, y, a), vertex(x + w, y + h, b), vertex(x, y + h, b)};
    flush();
}

void Painter::pie(float cx, float cy, float rx, float ry, float a0, float sweep, const engine::Color& c) {
    if (rx <= 0 || ry <= 0 || c.a <= 0 || sweep == 0) return;
    const SDL_Color col = toSdl(c);
    // Takes the slice's share of a full turn's segments: radius 50 and a sweep of 90 give 30 / 4,
    // cut to 7.
    const int n = std::max(2, int(float(segmentsFor(std::max(rx, ry))) * std::abs(sweep) / 360.f));
    for (int i = 0; i < n; ++i) {
        const float t0 = (a0 + sweep * float(i) / float(n)) * kPi / 180;
        const float t1 = (a0 + sweep * float(i + 1) / float(n)) * kPi / 180;
        verts_.push_back(vertex(cx, cy, col));
        // Sine is subtracted because y points down; that makes positive angles run
        // counter-clockwise.
        verts_.push_back(vertex(cx + rx * std::cos(t0), cy - ry * std::sin(t0), col));
        verts_.push_back(vertex(cx + rx * std::cos(t1), cy - ry * std::sin(t1), col));
    }
    flush();
}

void Painter::ellipse(float cx, float cy, float rx, float ry, const engine::Color& c) {
    pie(cx, cy, rx, ry, 0, 360, c);
}

void Painter::roundRect(float x, float y, float w, float h, float radius, const engine::Color& c) {
    if (w <= 0 || h <= 0 || c.a <= 0) return;
    // At most half the shorter side, so corners cannot overlap; a large radius yields a pill
    // shape.
    radius = std::clamp(radius, 0.f, std::min(w, h) / 2);
    if (radius < 1) return rect(x, y, w, h, c);
    // Outline points clockwise round the corners, then a fan from the centre.
    std::vector<engine::Vec2> pts;
    const int n = std::clamp(int(radius / 3), 3, 10);
    const engine::Vec2 centres[4] = {{x + w - radius, y + radius},
                                     {x + w - radius, y + h - radius},
                                     {x + radius, y + h - radius},
                                     {x + radius, y + radius}};
    // The start angle of each corner, in the order of the centres: top right, bottom right, bottom
    // left, top left. Each corner runs 90 degrees down from it, so the top right goes from 90 (up)
    // to 0 (right), where the next one begins.
    const float starts[4] = {90, 0, 270, 180};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= n; ++i) {
            const float t = (starts[k] - 90.f * float(i) / float(n)) * kPi / 180;
            pts.push_back({centres[k].x + radius * std::cos(t), centres[k].y - radius * std::sin(t)});
        }
    polygon(pts, c);
}

void Painter::polygon(const std::vector<engine::Vec2>& p, const engine::Color& c) {
    if (p.size() < 3 || c.a <= 0) return;
    const SDL_Color col = toSdl(c);
    // Fans out from the first point, giving size - 2 triangles. The outline must be convex, or
    // triangles would spill outside it and blend twice where they overlap.
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        verts_.push_back(vertex(p[0].x, p[0].y, col));
        verts_.push_back(vertex(p[i].x, p[i].y, col));
        verts_.push_back(vertex(p[i + 1].x, p[i + 1].y, col));
    }
    flush();
}

void Painter::line(engine::Vec2 a, engine::Vec2 b, float width, const engine::Color& c) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Two equal points have no direction, and the division by len below would fail.
    if (len <= 0) return;
    // The unit normal scaled to half the width; the quad's ends are cut flat exactly at a and b.
    const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    polygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, c);
}

void Painter::arc(float cx, float cy, float rx, float ry, float a0, float a1, float width, const engine::Color& c) {
    const int n = std::max(4, int(float(segmentsFor(std::max(rx, ry))) * std::abs(a1 - a0) / 360.f));
    const SDL_Color col = toSdl(c);
    const float h = width / 2;
    for (int i = 0; i < n; ++i) {
        const float t0 = (a0 + (a1 - a0) * float(i) / float(n)) * kPi / 180;
        const float t1 = (a0 + (a1 - a0) * float(i + 1) / float(n)) * kPi / 180;
        const engine::Vec2 o0{cx + (rx + h) * std::cos(t0), cy - (ry + h) * std::sin(t0)};
        const engine::Vec2 i0{cx + (rx - h) * std::cos(t0), cy - (ry - h) * std::sin(t0)};
        const engine::Vec2 o1{cx + (rx + h) * std::cos(t1), cy - (ry + h) * std::sin(t1)};
        const engine::Vec2 i1{cx + (rx - h) * std::cos(t1), cy - (ry - h) * std::sin(t1)};
        // Two triangles fill each step between the outer and inner edge. The band is centred on
        // the radii, so half the width lies on either side.
        for (auto v : {o0, o1, i1, o0, i1, i0}) verts_.push_back(vertex(v.x, v.y, col));
    }
    flush();
}

void Painter::glow(float cx, float cy, float rx, float ry, const engine::Color& c) {
    // A ring of triangles from the colour at the inside to clear at the outside.
    SDL_Color in = toSdl(c), out = in;
    // Only alpha drops; keeping the colour channels makes the edge fade without a shift of hue.
    out.a = 0;
    const int n = segmentsFor(std::max(rx, ry));
    for (int i = 0; i < n; ++i) {
        const float t0 = 2 * kPi * float(i) / float(n), t1 = 2 * kPi * float(i + 1) / float(n);
        // The ring starts at 0.6 of the radii and leaves the middle unpainted, for the caller's
        // own shape to fill.
        const SDL_Vertex a = vertex(cx + rx * 0.6f * std::cos(t0), cy - ry * 0.6f * std::sin(t0), in);
        const SDL_Vertex b = vertex(cx + rx * 0.6f * std::cos(t1), cy - ry * 0.6f * std::sin(t1), in);
        const SDL_Vertex A = vertex(cx + rx * std::cos(t0), cy - ry * std::sin(t0), out);
        const SDL_Vertex B = vertex(cx + rx * std::cos(t1), cy - ry * std::sin(t1), out);
        for (const auto& v : {a, A, B, a, B, b}) verts_.push_back(v);
    }
    flush();
}

}  // namespace pibo::window
