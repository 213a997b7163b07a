/*
 * Paints scene objects whose names are listed in setup_ as flat animated shapes. draw() walks the
 * scene, looks up each object's kind, projects its position through the main camera to window
 * pixels and hands centre and radius to drawOne(), which picks the drawing by shape name. A tint
 * over the whole window for the light pulse comes last. Movement is worked out afresh from the
 * time and from noise(), so no state is kept between frames.
 */
#include "window/PropPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/anim/Camera.h"
#include "engine/anim/Material.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/anim/PostProcessVolume.h"
#include "engine/anim/Renderer.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"

namespace pibo::window {

namespace {
using engine::Color;
using engine::Vec2;
constexpr float kPi = 3.14159265f;
// A lamp's emission at rest and how far above it the bulb shows fully lit.
constexpr float kLampRest = 0.12f, kLampFull = 0.2f;

// A stable pseudo-random number in 0..1 for particle k of a prop. Mixed well enough that
// neighbouring particles do not line up.
float noise(size_t seed, int k) {
    // Folds both halves of the seed together and spreads k over all bits before the mixing steps.
    uint32_t h = uint32_t(seed ^ (seed >> 32)) ^ (uint32_t(k) * 0x9E3779B9u);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    // Gives steps of 0.001 from 0 to 0.999; 1 itself does not occur.
    return float(h % 1000) / 1000.f;
}
}  // namespace

// The full name wins; otherwise the part before "(Clone)" is tried, so "Ball(Clone)" finds "Ball".
// The pointer leads into setup_.byName and holds only as long as that entry does.
const PropPainter::Kind* PropPainter::kindOf(const engine::GameObject& o) const {
    const std::string& n = o.name();
    if (auto it = setup_.byName.find(n); it != setup_.byName.end()) return &it->second;
    const size_t clone = n.find("(Clone)");
    if (clone != std::string::npos)
        if (auto it = setup_.byName.find(n.substr(0, clone)); it != setup_.byName.end()) return &it->second;
    return nullptr;
}

int PropPainter::draw(engine::Engine& e, Painter& p, const Projection& proj, double t) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return 0;
    // The camera's own right axis in the world. A step along it shows as sideways distance on
    // screen however the camera is turned, which is what the radius is measured from.
    const engine::Vec3 right = cam->gameObject()->worldRotation() * engine::Vec3{1, 0, 0};
    int drawn = 0;
    e.scenes().walk(
        [&](engine::GameObject& o) {
            const Kind* k = kindOf(o);
            if (!k) return false;
            // A particle effect shows while it plays or has particles left.
            if (auto* ps = o.getComponent<engine::ParticleSystem>();
                ps && (!ps->isActiveAndEnabled() || !ps->isAlive()))
                return false;
            const engine::Vec3 at = o.worldPosition();
            // The scale has a floor of 0.05, so an object shrunk to zero keeps a twentieth of its
            // size.
            const float size = k->size * std::max(0.05f, o.lossyScale().x);
            const engine::Vec3 s = cam->worldToScreen(at), edge = cam->worldToScreen(at + right * (size / 2));
            // Points at or behind the camera have no usable screen position.
            if (s.z <= 0) return false;
            // Half the size on screen, in window pixels: an edge 40 device pixels from the centre
            // at scale 0.5 gives 20. The floor of 4 keeps distant props visible.
            const float r = std::max(4.f, std::fabs(edge.x - s.x) * proj.scale);
            // Shapes are painted in the order of the walk, without sorting by depth, so later
            // objects cover earlier ones.
            drawOne(p, *k, proj.fromScreen({s.x, s.y}), r, o, t);
            ++drawn;
            return false;
        },
        false);
    // The exercise's light pulse: each beat dims the scene to half its exposure and lets it rise
    // above its rest; with beats close together it mostly stays below, so both ways show.
    if (auto* on = e.scenes().find(setup_.pulseWhile); on && on->activeInHierarchy())
        if (auto* vo = e.scenes().find(setup_.pulseVolume))
            if (auto* v = vo->getComponent<engine::PostProcessVolume>()) {
                const float exposure = v->parameter(1, 1);
                // At most one of the two is above zero, since exposure lies on one side of 1.
                // Exposure 2 gives a = 0.1 and 4.5 reaches the cap of 0.35; 0.5 gives the full dim
                // of 0.15. At rest, with exposure 1, nothing is painted.
                const float a = std::clamp((exposure - 1) * 0.1f, 0.f, 0.35f),
                            dim = std::clamp((1 - exposure) * 0.3f, 0.f, 0.15f);
                if (a > 0.01f || dim > 0.01f) {
                    p.rect(0, 0, proj.windowW(), proj.windowH(),
                           a > 0.01f ? Color{1, 0.95f, 0.7f, a} : Color{0.05f, 0.05f, 0.15f, dim});
                    ++drawn;
                }
            }
    return drawn;
}

// Paints one prop around c with radius r. Sizes are fractions of r, some with a minimum in pixels,
// and parts painted later cover earlier ones. A shape name that matches no branch paints nothing.
void PropPainter::drawOne(Painter& p, const Kind& k, Vec2 c, float r, const engine::GameObject& o, double t) {
    const Color col = k.color;
    // The address sets apart objects of the same name, so two clones get different patterns, while
    // each keeps its own from frame to frame.
    const size_t seed = std::hash<std::string>{}(o.name()) ^ size_t(&o);
    const float ft = float(t);
    if (k.shape == "ball") {
        // The glow's inner edge lies at 0.6 * 1.6 = 0.96 r, just under the rim of the ball painted
        // next, so no gap shows.
        p.glow(c.x, c.y, r * 1.6f, r * 1.6f, {col.r, col.g, col.b, 0.35f});
        p.ellipse(c.x, c.y, r, r, col);
        p.ellipse(c.x - r * 0.35f, c.y - r * 0.35f, r * 0.3f, r * 0.25f, {1, 1, 1, 0.8f});
    } else if (k.shape == "confetti" || k.shape == "fireworks") {
        const bool burst = k.shape == "fireworks";
        // Runs from 0 to 1 and starts over, every 1.25 seconds for fireworks and every 2 for
        // confetti.
        const float phase = std::fmod(ft * (burst ? 0.8f : 0.5f), 1.f);
        const Color palette[] = {
            {1, 0.3f, 0.35f, 1}, {1, 0.8f, 0.2f, 1}, {0.3f, 0.8f, 1, 1}, {0.5f, 0.9f, 0.4f, 1}, {0.85f, 0.5f, 1, 1}};
        // A particle effect shows as many streaks as it has particles, so a beat's burst stands out.
        int streaks = 36;
        if (auto* ps = o.getComponent<engine::ParticleSystem>()) streaks = std::min(streaks, ps->particleCount());
        for (int i = 0; i < streaks; ++i) {
            // Angles use indexes 0 to 35 and distances start at 99, so the two draw on separate
            // numbers. A firework's streaks share one distance, growing from 0.6 r to 2 r; each
            // confetti piece keeps its own, and only the fall moves it.
            const float a = noise(seed, i) * 2 * kPi,
                        d = r * (burst ? 0.6f + 1.4f * phase : 0.3f + 1.7f * noise(seed, i + 99));
            // Each piece starts its fall at a different point of the cycle, so they do not all
            // jump back to the top at once.
            const float fall = burst ? 0 : r * 0.8f * std::fmod(phase + noise(seed, i + 7), 1.f);
            const Vec2 q{c.x + std::cos(a) * d, c.y + std::sin(a) * d * 0.7f + fall};
            const Color pc = palette[i % 5];
            if (burst) {
                // A streak from the burst's centre with a spark at its tip.
                p.line(c, q, std::max(1.5f, r * 0.05f), {pc.r, pc.g, pc.b, 1 - phase * 0.7f});
                p.ellipse(q.x, q.y, std::max(2.f, r * 0.06f), std::max(2.f, r * 0.06f),
                          {1, 1, 0.85f, 1 - phase * 0.5f});
            } else {
                p.rect(q.x, q.y, std::max(2.f, r * 0.12f), std::max(2.f, r * 0.07f), pc);
            }
        }
    } else if (k.shape == "fire") {
        // From the large red flame to the small yellow one (r, 0.72 r, 0.44 r), so the inner ones
        // stay on top. The shift of 2 per flame keeps them from flickering in step.
        for (int i = 0; i < 3; ++i) {
            const float flick = 1 + 0.15f * std::sin(ft * 12 + float(i) * 2);
            const Color fc = i == 0   ? Color{1, 0.35f, 0.1f, 0.9f}
                             : i == 1 ? Color{1, 0.65f, 0.15f, 0.9f}
                                      : Color{1, 0.95f, 0.5f, 0.95f};
            const float s = r * (1 - 0.28f * float(i));
            p.ellipse(c.x, c.y - s * 0.5f * flick, s * 0.55f, s * flick, fc);
        }
    } else if (k.shape == "smoke") {
        for (int i = 0; i < 5; ++i) {
            // Five puffs a fifth of a cycle apart, each rising for 2.5 seconds. A puff widens on
            // its way and is fully clear at the top, so its return to the bottom leaves no visible
            // jump there.
            const float rise = std::fmod(ft * 0.4f + float(i) * 0.2f, 1.f);
            p.ellipse(c.x + std::sin(float(i) * 1.7f + ft) * r * 0.3f, c.y - rise * r * 2, r * (0.4f + rise * 0.5f),
                      r * (0.35f + rise * 0.4f), {0.75f, 0.75f, 0.8f, 0.6f * (1 - rise)});
        }
    } else if (k.shape == "bird") {
        // The noise shifts the wing beat per bird, so a flock does not flap in step. The wing tips
        // swing between 0.6 r above and below the body.
        const float flap = std::sin(ft * 10 + noise(seed, 1) * 6);
        p.ellipse(c.x, c.y, r * 0.5f, r * 0.28f, col);
        p.polygon({{c.x - r * 0.15f, c.y}, {c.x - r * 0.9f, c.y - r * 0.6f * flap}, {c.x + r * 0.1f, c.y - r * 0.05f}},
                  col);
        p.polygon({{c.x + r * 0.15f, c.y}, {c.x + r * 0.9f, c.y - r * 0.6f * flap}, {c.x - r * 0.1f, c.y - r * 0.05f}},
                  col);
        p.polygon({{c.x + r * 0.45f, c.y - r * 0.05f}, {c.x + r * 0.7f, c.y}, {c.x + r * 0.45f, c.y + r * 0.08f}},
                  {1, 0.7f, 0.2f, 1});
    } else if (k.shape == "cube") {
        // Three faces of a cube, each a 3 x 3 of the puzzle's colours.
        const Color faces[3][3] = {{{1, 0.25f, 0.25f, 1}, {1, 0.85f, 0.2f, 1}, {0.2f, 0.7f, 0.3f, 1}},
                                   {{0.2f, 0.45f, 1, 1}, {1, 1, 1, 1}, {1, 0.55f, 0.1f, 1}},
                                   {{0.2f, 0.7f, 0.3f, 1}, {1, 0.25f, 0.25f, 1}, {0.2f, 0.45f, 1, 1}}};
        // The corners of a cube seen from above one edge: a hexagon (0.87 is about the cosine of
        // 30 degrees) with mid as the near corner where the three faces meet.
        const Vec2 top{c.x, c.y - r}, left{c.x - r * 0.87f, c.y - r * 0.5f}, rightP{c.x + r * 0.87f, c.y - r * 0.5f};
        const Vec2 mid = c, bl{c.x - r * 0.87f, c.y + r * 0.5f}, br{c.x + r * 0.87f, c.y + r * 0.5f}, bot{c.x, c.y + r};
        // Paints a face from its corner o0 and its two edge vectors u and v. at() maps fractions
        // of those edges to window pixels, so the same grid fits each slanted face.
        auto face = [&](Vec2 o0, Vec2 u, Vec2 v, int f) {
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    auto at = [&](float a, float b) {
                        return Vec2{o0.x + u.x * a + v.x * b, o0.y + u.y * a + v.y * b};
                    };
                    // Each cell is drawn 0.02 in from its borders; the dark hexagon painted
                    // beforehand shows through as the lines between them.
                    const float a0 = float(i) / 3 + 0.02f, a1 = float(i + 1) / 3 - 0.02f, b0 = float(j) / 3 + 0.02f,
                                b1 = float(j + 1) / 3 - 0.02f;
                    // Colours repeat along diagonals, shifted by one per face: cell 0, 0 of face 1
                    // takes that face's colour 1, white.
                    p.polygon({at(a0, b0), at(a1, b0), at(a1, b1), at(a0, b1)}, faces[f][(i + j + f) % 3]);
                }
        };
        p.polygon({top, rightP, br, bot, bl, left}, {0.1f, 0.1f, 0.12f, 1});
        face(left, {top.x - left.x, top.y - left.y}, {mid.x - left.x, mid.y - left.y}, 0);
        face(left, {mid.x - left.x, mid.y - left.y}, {bl.x - left.x, bl.y - left.y}, 1);
        face(mid, {rightP.x - mid.x, rightP.y - mid.y}, {bot.x - mid.x, bot.y - mid.y}, 2);
    } else if (k.shape == "flower") {
        // The wave runs over 0..1 about every 4.2 seconds, but the floor of 0.4 holds the petals
        // partly open for a while in each cycle. Stem, leaf and centre keep their size.
        const float bloom = std::clamp(0.5f + 0.5f * std::sin(ft * 1.5f), 0.4f, 1.f);
        p.line({c.x, c.y}, {c.x, c.y + r * 1.6f}, std::max(2.f, r * 0.12f), {0.3f, 0.65f, 0.25f, 1});
        p.ellipse(c.x + r * 0.35f, c.y + r * 1.0f, r * 0.3f, r * 0.14f, {0.35f, 0.75f, 0.3f, 1});
        for (int i = 0; i < 6; ++i) {
            const float a = float(i) * kPi / 3;
            p.ellipse(c.x + std::cos(a) * r * 0.5f * bloom, c.y + std::sin(a) * r * 0.5f * bloom, r * 0.35f * bloom,
                      r * 0.35f * bloom, col);
        }
        p.ellipse(c.x, c.y, r * 0.28f, r * 0.28f, {1, 0.85f, 0.3f, 1});
    } else if (k.shape == "block") {
        // The energy block on its way to Pibo: a glowing tile with a lightning bolt.
        p.glow(c.x, c.y, r * 2.f, r * 2.f, {col.r, col.g, col.b, 0.45f});
        p.roundRect(c.x - r, c.y - r, r * 2, r * 2, r * 0.35f, col);
        p.roundRect(c.x - r * 0.8f, c.y - r * 0.8f, r * 1.6f, r * 0.5f, r * 0.2f, {1, 1, 1, 0.35f});
        // The bolt is not convex, so it is built from two triangles, the second being the first
        // mirrored through the centre.
        p.polygon({{c.x + r * 0.15f, c.y - r * 0.75f}, {c.x - r * 0.45f, c.y + r * 0.1f}, {c.x, c.y + r * 0.1f}},
                  {1, 1, 1, 1});
        p.polygon({{c.x - r * 0.15f, c.y + r * 0.75f}, {c.x + r * 0.45f, c.y - r * 0.1f}, {c.x, c.y - r * 0.1f}},
                  {1, 1, 1, 1});
    } else if (k.shape == "lamp") {
        // A bulb glows with its material's emission: dark at rest, bright on a beat. The
        // emission is HDR (up to 32 times its dim rest) and a quiet beat lifts it only a little,
        // so a few times the rest already reads as lit.
        float emission = 0;
        // Without a renderer, a material or this colour the emission stays 0 and the bulb is drawn
        // dark.
        if (auto* rd = o.getComponent<engine::Renderer>())
            if (auto m = rd->effectiveMaterial(); m && m->hasColor("_EmissionColor")) {
                const Color e = m->getColor("_EmissionColor");
                emission = std::max({e.r, e.g, e.b});
            }
        // Maps emission 0.12 to unlit and 0.32 or more to fully lit; 0.22 gives 0.5. The value
        // then drives both the glow's strength and the blend from dark to the lamp's colour.
        const float lit = std::clamp((emission - kLampRest) / kLampFull, 0.f, 1.f);
        const Color dark{0.32f, 0.32f, 0.36f, 1};
        if (lit > 0.05f) p.glow(c.x, c.y, r * 2.4f, r * 2.4f, {col.r, col.g, col.b, 0.6f * lit});
        p.ellipse(
            c.x, c.y, r, r,
            {dark.r + (col.r - dark.r) * lit, dark.g + (col.g - dark.g) * lit, dark.b + (col.b - dark.b) * lit, 1});
        // The socket comes after the bulb so that it covers the bulb's lower edge.
        p.rect(c.x - r * 0.4f, c.y + r * 0.8f, r * 0.8f, r * 0.5f, {0.45f, 0.45f, 0.5f, 1});
    }
}

}  // namespace pibo::window
