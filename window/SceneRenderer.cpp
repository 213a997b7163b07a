/*
 * Paints one frame of the running scene into a window through SDL, from back to front: sky, world,
 * stars, character, props, spheres, UI, then web view panels. It reads the engine's objects where
 * they stand, and Projection turns canvas and screen coordinates into window pixels. The sky step
 * must run before the UI step, because it leaves the sky's two colours behind for judging how well
 * text stands out. The UI step gathers the canvas objects, sorts them by canvas order and draws
 * each with its picture, controls and text. The painted sky and the uploaded pictures are kept as
 * textures between frames and freed with the renderer.
 */
#include "window/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Camera.h"
#include "engine/anim/Material.h"
#include "engine/anim/Renderer.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/SphereCollider.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/web/WebViewObject.h"

namespace pibo::window {

namespace {

using engine::Color;
using engine::Vec2;

// Multiplies channel by channel, alpha included, so two half-transparent colours give a quarter:
// 0.5 * 0.5 = 0.25.
Color mul(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
// Scales the colour towards black and adds a little blue, so full darkening ends at a deep blue of
// 0.08 instead of pure black. Alpha is kept.
Color darken(const Color& c, float by) { return {c.r * (1 - by), c.g * (1 - by), c.b * (1 - by) + 0.08f * by, c.a}; }
// Times are clock numbers such as 2130. When from is later than to, the night runs over midnight:
// with 1900 and 600, both 2300 and 500 are night and 1200 is not. The start counts as night, the
// end does not.
bool night(int hhmm, int from, int to) { return from > to ? (hhmm >= from || hhmm < to) : (hhmm >= from && hhmm < to); }

// One UI object waiting to be drawn. The pointer is borrowed from the scene and is used only
// within the same drawUi call.
struct Item {
    engine::GameObject* object;
    int sortOrder;
    int index;
};

// The object's rect in window pixels.
SDL_FRect windowRect(const engine::GameObject& o, const Projection& proj) {
    // The canvas has y going up and the window has it going down, so the rect's max y gives the
    // top edge and its min y the bottom.
    const engine::UiRect r = engine::RectTransform::canvasRectOf(o);
    const Vec2 a = proj.fromCanvas({r.min.x, r.max.y});
    const Vec2 b = proj.fromCanvas({r.max.x, r.min.y});
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// Scroll views show their content only inside their viewport.
const engine::GameObject* clipperOf(const engine::GameObject& o) {
    // The search starts at the parent, so a scroll view is not clipped by itself. The nearest
    // scroll view wins, and one without a viewport clips to its own rect.
    for (const engine::GameObject* p = o.parent(); p; p = p->parent())
        if (auto* s = p->getComponent<engine::ScrollRect>()) return s->viewport() ? s->viewport()->gameObject() : p;
    return nullptr;
}

// Looks at direct children only. drawUi uses the answer to decide whether a control needs the
// label or icon from its look, since its own words would otherwise be covered.
bool hasActiveText(const engine::GameObject& o) {
    for (auto& c : o.children())
        if (c->activeInHierarchy())
            if (auto* t = c->getComponent<engine::Text>(); t && t->isActiveAndEnabled() && !t->text().empty())
                return true;
    return false;
}

// Weighted brightness from 0 for black to 1 for white; green counts most, as it does to the eye.
float lum(const Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

}  // namespace

// Only clear clashes are changed; text of middle brightness, from 0.35 to 0.6, is returned as it
// came whatever lies behind it.
Color SceneRenderer::readable(Color text, const Color& backdrop) {
    // Light on light or dark on dark turns to the other end, keeping the text's alpha.
    const float t = lum(text), b = lum(backdrop);
    // White text (1.0) on a pale panel of 0.9 becomes dark blue, while on a panel of 0.5 it stays
    // white.
    if (t > 0.6f && b > 0.6f) return {0.13f, 0.16f, 0.24f, text.a};
    // Black text on a panel of 0.2 becomes white, while on one of 0.4 it stays black.
    if (t < 0.35f && b < 0.3f) return {1, 1, 1, text.a};
    return text;
}

// Estimates the colour behind a text from the object's own image and those of its ancestors;
// siblings are not looked at. It needs skyTop_ and skyBottom_ from this frame's drawSky.
Color SceneRenderer::backdropOf(const engine::GameObject& o, const SDL_FRect& r, const Projection& proj) const {
    // The sky behind the text with the pictures under its middle laid over it, each by its alpha.
    const float mx = r.x + r.w / 2, my = r.y + r.h / 2;
    std::vector<Color> layers;  // nearest first
    for (const engine::GameObject* p = &o; p; p = p->parent()) {
        auto* img = p->getComponent<engine::Image>();
        if (!img || !img->isActiveAndEnabled()) continue;
        // An ancestor's image counts only if it covers the text's middle point, since a parent may
        // be smaller than its child or lie beside it.
        const SDL_FRect b = windowRect(*p, proj);
        if (mx >= b.x && mx <= b.x + b.w && my >= b.y && my <= b.y + b.h)
            layers.push_back(mul(look_.sprite(img->sprite()).color, img->color()));
    }
    // How far down the window the middle lies, from 0 at the top to 1 at the bottom. The floor of
    // 1 avoids a division by zero in a window without height.
    const float f = std::clamp(my / std::max(1.f, proj.windowH()), 0.f, 1.f);
    Color c{skyTop_.r + (skyBottom_.r - skyTop_.r) * f, skyTop_.g + (skyBottom_.g - skyTop_.g) * f,
            skyTop_.b + (skyBottom_.b - skyTop_.b) * f, 1};
    // The list was filled from the text outwards, so it is walked backwards to lay the farthest
    // picture first. White at alpha 0.5 over a sky of 0.4 gives 1 * 0.5 + 0.4 * 0.5 = 0.7.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const float a = std::clamp(it->a, 0.f, 1.f);
        c = {it->r * a + c.r * (1 - a), it->g * a + c.g * (1 - a), it->b * a + c.b * (1 - a), 1};
    }
    return c;
}

// Draws a decoded picture stretched over the rect, uploading it on first use. It returns false
// when no texture can be made, and drawUi then falls back to a portrait or a plain shape.
bool SceneRenderer::drawPicture(const engine::Texture& t, const std::shared_ptr<const engine::Texture>& owner,
                                const SDL_FRect& r, float alpha) {
    auto it = pictures_.find(&t);
    // The cache is keyed by address, and a freed picture's address can be given to a new one. The
    // weak pointer tells the two apart, so a dead entry is dropped here and not shown as the new
    // picture.
    if (it != pictures_.end() && it->second.first.expired()) {
        SDL_DestroyTexture(it->second.second);
        pictures_.erase(it);
        it = pictures_.end();
    }
    if (it == pictures_.end()) {
        // SDL reads width * height * 4 bytes, so a shorter buffer must be turned away before the
        // upload. The product is taken in size_t to keep large sizes from overflowing int.
        if (t.width <= 0 || t.height <= 0 || t.rgba.size() < size_t(t.width) * size_t(t.height) * 4) return false;
        SDL_Texture* tex = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
        if (!tex) return false;
        SDL_UpdateTexture(tex, nullptr, t.rgba.data(), t.width * 4);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        it = pictures_.emplace(&t, std::make_pair(std::weak_ptr<const engine::Texture>(owner), tex)).first;
    }
    // The texture is shared by every object showing this picture, so the alpha has to be set again
    // before each copy.
    SDL_SetTextureAlphaMod(it->second.second, Uint8(std::clamp(alpha, 0.f, 1.f) * 255));
    SDL_RenderCopyF(r_, it->second.second, nullptr, &r);
    return true;
}

// Takes one bar from each active child, its height being the child's sizeDelta y in canvas units,
// and spreads the bars evenly over the parent's rect. The children's own positions are not used.
void SceneRenderer::drawSpectrum(const engine::GameObject& o, const SDL_FRect& r, const Projection& proj, float alpha) {
    std::vector<float> heights;
    for (auto& c : o.children())
        if (c->activeInHierarchy())
            if (auto* rt = c->getComponent<engine::RectTransform>()) heights.push_back(rt->sizeDelta().y);
    if (heights.empty()) return;
    const float scale = proj.scale * engine::RectTransform::canvasScaleOf(o).y;
    const float step = r.w / float(heights.size()), cy = r.y + r.h / 2;
    for (size_t i = 0; i < heights.size(); ++i) {
        // Mirrored about the middle line, hued from the centre outwards.
        const float h = std::clamp(heights[i] * scale, 2.f, r.h);
        // Distance from the middle, 0 at the centre and near 1 at the ends. With 8 bars, bar 0
        // gives |0.5 - 4| / 4 = 0.875 and bar 3 gives 0.125. The colour runs from blue to pink
        // along it.
        const float t = std::fabs(float(i) + 0.5f - float(heights.size()) / 2) / (float(heights.size()) / 2);
        const Color c{0.45f + 0.5f * t, 0.55f + 0.2f * (1 - t), 1.0f - 0.45f * t, alpha};
        // A bar fills 70% of its step with 15% left free on each side, and half its height lies
        // above the middle line.
        painter_.roundRect(r.x + float(i) * step + step * 0.15f, cy - h / 2, step * 0.7f, h, step * 0.3f, c);
    }
}

// Chooses the box a label is fitted into; a wider one lets the words keep a larger size. Only the
// width can change, never the row the label sits in.
SDL_FRect SceneRenderer::textBox(const engine::GameObject& o, const SDL_FRect& r, const Projection& proj) const {
    // A label narrower than the control it names, centred on it, may use the control's width;
    // a label placed to one side of a panel keeps its own place.
    const engine::GameObject* p = o.parent();
    if (!p || !p->getComponent<engine::Image>() || !p->getComponent<engine::RectTransform>()) return r;
    const SDL_FRect b = windowRect(*p, proj);
    // The centres may differ by one pixel for rounding. A label 60 wide at x 70 in a button 200
    // wide at x 0 has its centre at 100 like the button, so it gets the full 200.
    if (b.w <= r.w || std::fabs(b.x + b.w / 2 - (r.x + r.w / 2)) > 1) return r;
    return {b.x, r.y, b.w, r.h};
}

// Lays out the icon and label that the look gives a sprite. Both boxes start as the whole rect, so
// whichever comes alone has the control to itself unless a branch below narrows it.
void SceneRenderer::drawFace(const WindowLook::Sprite& look, const SDL_FRect& r, const Color& fill, float alpha,
                             float degrees) {
    // A control without words of its own: its icon over its label, or the label alone.
    const Color ink = readable({1, 1, 1, alpha}, fill);
    // Up to 1.7 times as wide as high counts as square: the icon then goes above the label. Wider
    // controls put the icon at the left with the label beside it.
    const bool square = r.w < r.h * 1.7f;
    SDL_FRect iconBox = r, labelBox = r;
    if (!look.icon.empty() && !look.label.empty()) {
        if (square) {
            iconBox = {r.x + r.w * 0.22f, r.y + r.h * 0.06f, r.w * 0.56f, r.h * 0.52f};
            // The label may stick out by 10% of the width on each side, giving longer words more
            // room under a small icon.
            labelBox = {r.x - r.w * 0.1f, r.y + r.h * 0.58f, r.w * 1.2f, r.h * 0.4f};
        } else {
            // For a control of 200 by 50 the icon is 35 pixels wide from x 7.5, and the label box
            // runs from x 40 to 195.
            iconBox = {r.x + r.h * 0.15f, r.y + r.h * 0.15f, r.h * 0.7f, r.h * 0.7f};
            labelBox = {r.x + r.h * 0.8f, r.y, r.w - r.h * 0.9f, r.h};
        }
    } else if (!look.icon.empty() && square) {
        iconBox = {r.x + r.w * 0.18f, r.y + r.h * 0.18f, r.w * 0.64f, r.h * 0.64f};
    } else if (!look.icon.empty()) {
        // A wide frame keeps its middle for the words laid over it.
        iconBox = {r.x + r.h * 0.12f, r.y + r.h * 0.12f, r.h * 0.76f, r.h * 0.76f};
    }
    if (!look.icon.empty()) icons_.draw(look.icon, iconBox, alpha, -double(degrees));
    if (!look.label.empty()) {
        // The wanted size is 62% of the box's height but at most 40 pixels, so a large control
        // does not get huge words.
        const int px = text_.fit(look.label, int(std::min(labelBox.h * 0.62f, 40.f)), look_.minTextPx, labelBox);
        text_.draw(look.label, px, labelBox, ink);
    }
}

// props_ keeps a reference to look.props, so the look must outlive this renderer.
SceneRenderer::SceneRenderer(SDL_Renderer* r, const WindowLook& look, TextCache& text)
    : r_(r),
      look_(look),
      text_(text),
      icons_(r, look.iconDir),
      painter_(r),
      figure_(look, text),
      world_(look.world, text),
      props_(look.props) {}

// Must run while the SDL_Renderer still exists, because destroying that renderer frees its
// textures too.
SceneRenderer::~SceneRenderer() {
    for (auto& [k, v] : pictures_) SDL_DestroyTexture(v.second);
    if (skyTexture_) SDL_DestroyTexture(skyTexture_);
}

// Later steps cover earlier ones, so the order of the calls is the order of depth. t is the
// animation clock in seconds and hhmm the time of day as a number, 1345 for a quarter to two.
void SceneRenderer::draw(engine::Engine& e, const Projection& proj, const Focus& focus, double t, int hhmm) {
    // Kept for the portraits in drawUi and drawTurntable, which are not handed the time
    // themselves.
    wallSeconds_ = t;
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    drawSky(e, proj, hhmm);
    // When the world view is in use the usual standing figure is left out, and the character is
    // drawn where the world places it.
    const bool roaming = world_.draw(e, painter_, proj);
    drawStars(e, proj);
    engine::Vec2 feet;
    float tall = 0;
    if (!roaming) {
        figure_.draw(e, painter_, proj, t);
    } else if (world_.character(feet, tall)) {
        // The walking Pibo, in its level's model, where the follow camera sees it.
        engine::GameObject* model = nullptr;
        // Called only to learn which model is in use; its name picks the portrait, with "P1" when
        // there is none.
        figure_.parts(e, proj, &model);
        const float w = tall * 0.7f;
        // The feet are the bottom middle of the portrait: with feet at x 100 and a height of 50 it
        // is 35 wide and starts at x 82.5.
        figure_.portrait(painter_, feet.x - w / 2, feet.y - tall, w, tall, model ? model->name() : "P1", t);
    }
    props_.draw(e, painter_, proj, t);
    drawSpheres(e, proj);
    drawUi(e, proj, focus);
    drawWebViews(e, proj);
}

// Draws each active question star as a flat shape with a glow, sized by its distance from the main
// camera. Without a main camera there is nothing to place it by.
void SceneRenderer::drawStars(engine::Engine& e, const Projection& proj) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    e.scenes().walk(
        [&](engine::GameObject& o) {
            // The component is found by its type name, so renaming that type would silently stop
            // the stars from being drawn.
            engine::Component* star = o.getComponentByTypeName("QuestionStarCtrl");
            if (!star || !star->isActiveAndEnabled()) return false;
            const engine::Vec3 at = o.worldPosition();
            const engine::Vec3 s = cam->worldToScreen(at);
            // A second point 0.15 world units away is projected as well; the gap between the two
            // on screen is the star's radius, so far stars come out smaller.
            const engine::Vec3 edge = cam->worldToScreen(at + engine::Vec3{0.15f, 0, 0});
            // Zero or negative depth is at or behind the camera, where the projected position has
            // no meaning.
            if (s.z <= 0) return false;
            const Vec2 c = proj.fromScreen({s.x, s.y});
            const float radius = std::max(3.0f, std::fabs(edge.x - s.x) * proj.scale);
            // The red part of the material's emission serves as brightness. It widens the halo and
            // whitens the star; without a renderer or material it stays 0 and a faint halo
            // remains.
            float glow = 0;
            if (auto* r = o.getComponent<engine::Renderer>())
                if (auto m = r->effectiveMaterial()) glow = m->getColor("_EmissionColor").r;
            painter_.glow(c.x, c.y, radius * (1.6f + glow), radius * (1.6f + glow),
                          {1, 0.95f, 0.55f, 0.25f + 0.5f * glow});
            std::vector<Vec2> points;
            for (int k = 0; k < 10; ++k) {
                // Ten points, 36 degrees apart, begin at the top and alternate between tip and
                // notch. Even ones lie on the full radius, odd ones at 45% of it, and the sine is
                // subtracted because window y goes down.
                const float a = float(M_PI) / 2 + float(k) * float(M_PI) / 5;
                const float rr = k % 2 ? radius * 0.45f : radius;
                points.push_back({c.x + rr * std::cos(a), c.y - rr * std::sin(a)});
            }
            // A five-pointed star from its five convex tips and the centre pentagon.
            for (int k = 0; k < 10; k += 2)
                painter_.polygon({points[size_t(k)], points[size_t((k + 1) % 10)], points[size_t((k + 9) % 10)]},
                                 {1, 0.85f + 0.15f * glow, 0.3f + 0.5f * glow, 1});
            std::vector<Vec2> inner;
            for (int k = 1; k < 10; k += 2) inner.push_back(points[size_t(k)]);
            painter_.polygon(inner, {1, 0.85f + 0.15f * glow, 0.3f + 0.5f * glow, 1});
            return false;
        },
        false);
}

// Stands in for each visible web view with a panel: a bar with the address and, below it, the page
// title once loaded or a loading notice before. It runs after drawUi, so the panels cover the
// interface.
void SceneRenderer::drawWebViews(engine::Engine& e, const Projection& proj) {
    e.scenes().walk(
        [&](engine::GameObject& o) {
            auto* v = o.getComponent<engine::WebViewObject>();
            if (!v || v->isDestroyed() || !v->visible() || v->alpha() <= 0) return false;
            const auto f = v->frame();
            // The frame's y counts from the bottom of the screen, so its top edge is y plus
            // height.
            const Vec2 a = proj.fromScreen({f.x, f.y + f.height});
            const Vec2 b = proj.fromScreen({f.x + f.width, f.y});
            const float alpha = v->alpha();
            painter_.rect(a.x, a.y, b.x - a.x, b.y - a.y, {0.98f, 0.98f, 1, alpha});
            const float bar = std::max(14.0f, 60 * proj.scale);
            painter_.rect(a.x, a.y, b.x - a.x, bar, {0.85f, 0.9f, 0.97f, alpha});
            const int px = std::max(8, int(std::lround(30 * proj.scale)));
            // The address is two thirds of the base size: at scale 1 that is 20 of 30 pixels, but
            // not below the look's smallest text.
            text_.draw(v->url(), std::max(look_.minTextPx, px * 2 / 3), {a.x + 6, a.y, b.x - a.x - 12, bar},
                       {0.3f, 0.35f, 0.45f, alpha});
            const std::string body = v->pageLoaded() ? v->title() : (v->loading() ? "加载中..." : "");
            if (!body.empty())
                text_.draw(body, px * 2, {a.x, a.y + bar, b.x - a.x, (b.y - a.y - bar) / 2},
                           {0.16f, 0.43f, 0.69f, alpha});
            return false;
        },
        false);
}

// Draws each active sphere collider as an orange disc, placed by the main camera.
void SceneRenderer::drawSpheres(engine::Engine& e, const Projection& proj) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    // The radius is measured along the camera's own right, so turning the camera does not
    // foreshorten it and flatten the disc.
    const engine::Vec3 right = cam->gameObject()->worldRotation() * engine::Vec3{1, 0, 0};
    e.scenes().walk(
        [&](engine::GameObject& o) {
            auto* s = o.getComponent<engine::SphereCollider>();
            if (!s || !s->isActiveAndEnabled()) return false;
            const engine::Vec3 c = s->worldCenter();
            const engine::Vec3 p = cam->worldToScreen(c), q = cam->worldToScreen(c + right * s->worldRadius());
            if (p.z <= 0) return false;
            const engine::Vec2 at = proj.fromScreen({p.x, p.y});
            const float r = std::abs(q.x - p.x) * proj.scale;
            painter_.ellipse(at.x, at.y, r, r, {1.0f, 0.55f, 0.15f, 0.95f});
            return false;
        },
        false);
}

// Settles the sky's colours and whether it is night, then copies the painted sky from a texture,
// repainting that texture only when its key changes.
void SceneRenderer::drawSky(engine::Engine& e, const Projection& proj, int hhmm) {
    const std::string name = skyMaterial ? skyMaterial() : std::string("Skybox");
    WindowLook::Sky sky = look_.sky(name);
    auto& materials = engine::AnimationSystem::of(e).materials();
    float rotation = 0;
    // A material's own colours win over the look's: top and bottom of a gradient, or one tint.
    if (auto m = materials.find(name)) {
        if (m->hasColor("_TopColor")) sky.top = m->getColor("_TopColor");
        if (m->hasColor("_BottomColor")) sky.bottom = m->getColor("_BottomColor");
        // A tint comes last and sets both ends, so a material that has it shows one even colour
        // even if it also has a gradient.
        if (m->hasColor("_Tint")) sky.top = sky.bottom = m->getColor("_Tint");
        rotation = m->getFloat("_Rotation");
    }
    // Under any other sky the rotation still comes from the material named "Skybox" when it
    // exists, so the clouds follow that one.
    if (auto box = materials.find("Skybox"); box && name != "Skybox") rotation = box->getFloat("_Rotation");
    // A look with a moon is night at any hour and one with a sun is day at any hour; only a look
    // with neither goes by the clock.
    const bool isNight = sky.moon || (!sky.sun && night(hhmm, look_.nightFrom, look_.nightTo));
    // A sky with its own moon is taken to have night colours already, so only a day sky shown at
    // night is darkened.
    if (isNight && !sky.moon) {
        sky.top = darken(sky.top, look_.nightDarken);
        sky.bottom = darken(sky.bottom, look_.nightDarken);
    }
    // Remembered for backdropOf, which has to see the colours after the night darkening.
    skyTop_ = sky.top;
    skyBottom_ = sky.bottom;
    const float W = proj.windowW(), H = proj.windowH();
    char key[256];
    // The rotation enters in quarter degrees, so a slowly turning sky is repainted at most four
    // times per degree: 10.30 and 10.45 both give 41, and 10.50 gives 42.
    std::snprintf(key, sizeof key, "%s|%d|%d|%d|%d", name.c_str(), hhmm, int(rotation * 4), int(W), int(H));
    const int tw = int(std::ceil(W)), th = int(std::ceil(H));
    if (!skyTexture_ || skyKey_ != key) {
        if (!skyTexture_) {
            skyTexture_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, tw, th);
        }
        if (skyTexture_ && SDL_SetRenderTarget(r_, skyTexture_) == 0) {
            SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
            paintSky(sky, isNight, rotation, hhmm, W, H);
            // Drawing must go back to the window here, or the rest of the frame would land in the
            // sky texture.
            SDL_SetRenderTarget(r_, nullptr);
            skyKey_ = key;
        } else {
            // No texture to keep it in: paint it straight into the frame.
            if (skyTexture_) SDL_DestroyTexture(skyTexture_);
            // Cleared so that the next frame tries to make the texture again and nothing uses the
            // destroyed one.
            skyTexture_ = nullptr;
            paintSky(sky, isNight, rotation, hhmm, W, H);
            return;
        }
    }
    // The sky is the bottom layer, so it is copied over the frame without blending.
    SDL_SetTextureBlendMode(skyTexture_, SDL_BLENDMODE_NONE);
    const SDL_Rect dst{0, 0, tw, th};
    SDL_RenderCopy(r_, skyTexture_, nullptr, &dst);
}

// Paints the sky from the given values alone, into whichever target is set: the kept texture or
// the frame itself.
void SceneRenderer::paintSky(const WindowLook::Sky& sky, bool isNight, float rotation, int hhmm, float W, float H) {
    painter_.gradient(0, 0, W, H, sky.top, sky.bottom);
    // Sun or moon along the day's arc; the sky's rotation turns the clouds.
    const float hours = float(hhmm / 100) + float(hhmm % 100) / 60.f;
    if (isNight) {
        for (int i = 0; i < 24; ++i) {
            // Fixed steps wrapped at the width scatter the 24 stars without random numbers, so a
            // repaint puts them back in place. In a window 400 wide, star 3 falls at 412.5 - 400 =
            // 12.5. They stay in the top 35%.
            const float sx = std::fmod(float(i) * 137.5f + rotation * W / 360.f, W),
                        sy = std::fmod(float(i) * 71.3f, H * 0.35f);
            painter_.rect(sx, sy, 2, 2, {1, 1, 0.9f, 0.8f});
        }
        painter_.ellipse(W * 0.78f, H * 0.12f, W * 0.06f, W * 0.06f, {0.98f, 0.96f, 0.82f, 1});
        // A smaller disc in the sky's top colour covers the right part of the moon and leaves a
        // crescent.
        painter_.ellipse(W * 0.8f, H * 0.11f, W * 0.05f, W * 0.05f, sky.top);
    } else {
        // The sun crosses from 6:00 to 18:00 and waits at either end outside those hours. At noon
        // f is 0.5, which puts it mid-window at 10% of the height; at both ends it sits at 20%.
        const float f = std::clamp((hours - 6.f) / 12.f, 0.f, 1.f);
        const float sx = W * (0.1f + 0.8f * f), sy = H * (0.2f - 0.1f * std::sin(f * 3.14159f));
        painter_.glow(sx, sy, W * 0.12f, W * 0.12f, {1, 0.95f, 0.6f, 0.5f});
        painter_.ellipse(sx, sy, W * 0.06f, W * 0.06f, {1, 0.93f, 0.55f, 1});
    }
    const Color cloud{1, 1, 1, isNight ? 0.25f : 0.75f};
    for (int i = 0; i < 3; ++i) {
        // Wrapping at 1.3 widths and shifting back by 0.15 lets a cloud drift past the right edge
        // and come back from beyond the left one, instead of jumping in full view.
        float cx = std::fmod(W * (0.15f + 0.37f * float(i)) + rotation / 360.f * W, W * 1.3f) - W * 0.15f;
        const float cy = H * (0.08f + 0.09f * float(i % 2)) + float(i) * H * 0.03f;
        const float s = W * (0.07f + 0.02f * float(i));
        painter_.ellipse(cx, cy, s, s * 0.45f, cloud);
        painter_.ellipse(cx - s * 0.6f, cy + s * 0.1f, s * 0.6f, s * 0.35f, cloud);
        painter_.ellipse(cx + s * 0.7f, cy + s * 0.12f, s * 0.55f, s * 0.3f, cloud);
    }
    const Color hill = isNight ? darken(look_.ground, look_.nightDarken) : look_.ground;
    // The ellipse's centre lies just below the bottom edge, so only its top shows as a hill,
    // starting at 88% of the height.
    painter_.ellipse(W * 0.5f, H * 1.02f, W * 0.9f, H * 0.14f, hill);
}

// Draws the interface in two passes: collect every object that has a rect and an active sorting
// canvas, then draw them in canvas order. Each object draws image, slider, toggle, field and text
// in that order, so its words end up on top.
void SceneRenderer::drawUi(engine::Engine& e, const Projection& proj, const Focus& focus) {
    std::vector<Item> items;
    int index = 0;
    e.scenes().walk(
        [&](engine::GameObject& o) {
            ++index;
            if (!o.getComponent<engine::RectTransform>()) return false;
            engine::Canvas* canvas = engine::Canvas::sortingCanvasOf(&o);
            if (!canvas || !canvas->isActiveAndEnabled()) return false;
            items.push_back({&o, canvas->sortOrder(), index});
            return false;
        },
        false);
    // The sort must be stable: objects of equal canvas order keep the order of the walk, which is
    // what lays them over each other within a canvas.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.sortOrder < b.sortOrder; });

    // The lock keeps the focused object alive during the drawing; if it has gone, focused is null
    // and no caret shows.
    auto focused = focus.field.lock();
    for (const Item& it : items) {
        engine::GameObject& o = *it.object;
        const float groupAlpha = engine::CanvasGroup::alphaAt(&o);
        if (groupAlpha <= 0) continue;
        const SDL_FRect r = windowRect(o, proj);
        // A spectrum's bars stand in a row, drawn with it.
        if (o.parent() && o.parent()->getComponentByTypeName("Visualizer")) continue;
        if (auto* v = o.getComponentByTypeName("Visualizer"); v && v->isActiveAndEnabled())
            drawSpectrum(o, r, proj, groupAlpha);
        // From here to the reset at the end of the loop body a clip may be set, so a continue in
        // between would leave it on for the next objects. The skips above all come before it.
        const engine::GameObject* clip = clipperOf(o);
        if (clip) {
            const SDL_FRect c = windowRect(*clip, proj);
            const SDL_Rect ci{int(c.x), int(c.y), int(std::ceil(c.w)), int(std::ceil(c.h))};
            SDL_RenderSetClipRect(r_, &ci);
        }
        // Turns canvas units into window pixels for font sizes and caret widths.
        const float scale = proj.scale * engine::RectTransform::canvasScaleOf(o).y;
        // A partly filled image is drawn as a bar or pie. Otherwise the first that applies is
        // used: the decoded picture, a portrait for the sprite, then the look's circle or rounded
        // rect.
        if (auto* img = o.getComponent<engine::Image>(); img && img->isActiveAndEnabled()) {
            const WindowLook::Sprite look = look_.sprite(img->sprite());
            Color c = mul(look.color, img->color());
            c.a *= groupAlpha;
            const float radius = look.shape == "circle"    ? std::min(r.w, r.h) / 2
                                 : look.shape == "rounded" ? std::min(r.w, r.h) * 0.18f
                                                           : 0;
            // A full image takes the ordinary way below, so it can still show its picture or
            // portrait.
            if (img->type() == engine::Image::Type::Filled && img->fillAmount() < 1) {
                const float f = img->fillAmount();
                using M = engine::Image::FillMethod;
                switch (img->fillMethod()) {
                case M::Horizontal:
                    // Origin 1 fills from the far side, here the right: at 0.25 a bar 200 wide
                    // shows its last 50 pixels. The corner radius shrinks with the fill so that it
                    // suits the narrow piece.
                    if (img->fillOrigin() == 1)
                        painter_.roundRect(r.x + r.w * (1 - f), r.y, r.w * f, r.h, radius * f, c);
                    else
                        painter_.roundRect(r.x, r.y, r.w * f, r.h, radius * f, c);
                    break;
                case M::Vertical:
                    if (img->fillOrigin() == 1)
                        painter_.roundRect(r.x, r.y, r.w, r.h * f, radius * f, c);
                    else
                        painter_.roundRect(r.x, r.y + r.h * (1 - f), r.w, r.h * f, radius * f, c);
                    break;
                default: {
                    // Radial fills sweep from the origin side (0 = bottom, going round).
                    const float start = 270.f + 90.f * float(img->fillOrigin());
                    const float span = img->fillMethod() == M::Radial90    ? 90.f
                                       : img->fillMethod() == M::Radial180 ? 180.f
                                                                           : 360.f;
                    const float rr = std::max(r.w, r.h);
                    painter_.pie(r.x + r.w / 2, r.y + r.h / 2, rr * 0.5f, rr * 0.5f, start,
                                 (img->fillClockwise() ? -1.f : 1.f) * span * f, c);
                }
                }
            } else if (img->texture() && drawPicture(*img->texture(), img->texture(), r, c.a)) {
                // A decoded picture (an avatar) covers the rect.
            } else if (auto pic = look_.portraits.find(img->sprite()); pic != look_.portraits.end()) {
                // A pale disc behind the portrait sets the figure off from whatever lies under it.
                painter_.ellipse(r.x + r.w / 2, r.y + r.h * 0.55f, r.w * 0.48f, r.h * 0.45f,
                                 {0.78f, 0.9f, 1, 0.6f * c.a});
                figure_.portrait(painter_, r.x, r.y, r.w, r.h, pic->second, wallSeconds_);
            } else if (look.shape == "circle") {
                painter_.ellipse(r.x + r.w / 2, r.y + r.h / 2, r.w / 2, r.h / 2, c);
            } else {
                painter_.roundRect(r.x, r.y, r.w, r.h, radius, c);
            }
            // The alpha passed on leaves out that of the look's colour, so a control whose
            // background is see-through still shows its icon and label.
            if ((!look.label.empty() || !look.icon.empty()) && !hasActiveText(o))
                drawFace(look, r, c, groupAlpha * img->color().a, o.transform.localEulerAngles.z);
        }
        if (auto* s = o.getComponent<engine::Slider>(); s && s->isActiveAndEnabled()) {
            // The track is 45% of the control's height but at least 4 pixels, centred in it. At a
            // value of 0.25 and 200 pixels wide, the blue part is 50 long and the knob sits at its
            // end.
            const float h = std::max(4.f, r.h * 0.45f), y = r.y + (r.h - h) / 2;
            painter_.roundRect(r.x, y, r.w, h, h / 2, {0.2f, 0.25f, 0.35f, 0.55f * groupAlpha});
            const float f = s->normalizedValue();
            painter_.roundRect(r.x, y, r.w * f, h, h / 2, {0.3f, 0.75f, 1, groupAlpha});
            painter_.ellipse(r.x + r.w * f, r.y + r.h / 2, h * 0.9f, h * 0.9f, {1, 1, 1, groupAlpha});
        }
        if (auto* tg = o.getComponent<engine::Toggle>(); tg && tg->isActiveAndEnabled() && tg->isOn()) {
            // A green tick in the corner while on. Nothing when off: a dot there reads as a notice.
            const float d = std::max(8.f, std::min(r.w, r.h) * 0.32f);
            const float cx = r.x + r.w - d * 0.5f, cy = r.y + d * 0.5f;
            painter_.ellipse(cx, cy, d / 2, d / 2, Color{0.2f, 0.75f, 0.35f, groupAlpha});
            painter_.line({cx - d * 0.25f, cy}, {cx - d * 0.05f, cy + d * 0.2f}, d * 0.12f, {1, 1, 1, groupAlpha});
            painter_.line({cx - d * 0.05f, cy + d * 0.2f}, {cx + d * 0.28f, cy - d * 0.2f}, d * 0.12f,
                          {1, 1, 1, groupAlpha});
        }
        if (auto* f = o.getComponent<engine::InputField>(); f && f->isActiveAndEnabled()) {
            const bool isFocused = focused && focused.get() == &o;
            if (!o.getComponent<engine::Image>()) {
                painter_.roundRect(r.x, r.y, r.w, r.h, r.h * 0.2f, {0.35f, 0.45f, 0.6f, groupAlpha});
                // The white rect laid 2 pixels inside the grey one leaves a thin border; this
                // frame is only for fields without an image.
                painter_.roundRect(r.x + 2, r.y + 2, r.w - 4, r.h - 4, r.h * 0.2f, {1, 1, 1, groupAlpha});
            }
            // A field without a label of its own shows its text itself, left-aligned.
            if (!f->textComponent()) {
                const int px = std::max(look_.minTextPx, int(32 * scale));
                // Text still being composed in an input method is shown after the field's text,
                // but only in the field that has the focus.
                const std::string shown = f->text() + (isFocused ? focus.composing : std::string());
                const SDL_Point m = text_.measure(shown, px);
                const float pad = r.h * 0.15f;
                // The box is just as wide as the measured text, so the words begin at the padding
                // whatever alignment is used inside it.
                const SDL_FRect box{r.x + pad, r.y, std::max(1.f, float(m.x) + 1), r.h};
                if (!shown.empty()) text_.draw(shown, px, box, {0.12f, 0.15f, 0.2f, groupAlpha});
                if (isFocused && focus.caretOn) {
                    const float cx = r.x + pad + float(m.x) + 1;
                    painter_.rect(cx, r.y + (r.h - float(px)) / 2, std::max(1.f, scale * 3), float(px),
                                  {0.1f, 0.3f, 0.9f, groupAlpha});
                }
            }
        }
        if (auto* t = o.getComponent<engine::Text>(); t && t->isActiveAndEnabled() && !t->text().empty()) {
            // The clash with the backdrop is judged on the text's own colour first; the group's
            // fade is put on afterwards.
            Color c = readable(t->color(), backdropOf(o, r, proj));
            c.a *= groupAlpha;
            SDL_FRect box = textBox(o, r, proj);
            const int wanted = int(std::lround(float(t->fontSize()) * scale));
            int px = 0;
            if (clip && box.h < 1) {
                // A label whose height follows its content, in a scroll view (the reply frame):
                // its lines fill the viewport from the top; when they are more than it holds, the
                // last ones show, as the view scrolls to its end for each new page.
                const SDL_FRect view = windowRect(*clip, proj);
                box = {box.x, view.y, box.w, view.h};
                px = text_.fit(t->text(), wanted, look_.minTextPx, box);
                const float h = text_.wrappedHeight(t->text(), px, int(box.w));
                // Text taller than the view is moved up until its end meets the view's bottom: 300
                // high in a view 200 high at y 100 starts at y 0, and the clip hides the first 100
                // pixels.
                if (h > box.h) box = {box.x, view.y + view.h - h, box.w, h};
            } else {
                px = text_.fit(t->text(), wanted, look_.minTextPx, box);
            }
            text_.draw(t->text(), px, box, c);
            // The label of a focused field carries its caret.
            if (focused && focus.caretOn && focused->getComponent<engine::InputField>() &&
                focused->getComponent<engine::InputField>()->textComponent() == t) {
                const SDL_Point m = text_.measure(t->text(), px);
                // For centred text the end lies at half the box plus half the words: 80 pixels of
                // text in a box 200 wide put the caret at 140.
                painter_.rect(box.x + (box.w + float(m.x)) / 2, box.y + (box.h - float(px)) / 2,
                              std::max(1.f, scale * 3), float(px), {0.1f, 0.3f, 0.9f, groupAlpha});
            }
        }
        if (clip) SDL_RenderSetClipRect(r_, nullptr);
        // By name: the page moves between the main canvas and the popup layer.
        if (!look_.turntableOver.empty() && o.name() == look_.turntableOver) drawTurntable(e, r, groupAlpha);
    }
}

// Finds which level model the display camera faces and draws that level's portrait on a disc over
// the given rect.
void SceneRenderer::drawTurntable(engine::Engine& e, const SDL_FRect& over, float alpha) {
    // The level models stand in a row; the display's camera stops in front of the one shown.
    const engine::GameObject* cam = nullptr;
    e.scenes().walk(
        [&](engine::GameObject& o) {
            if (o.name() != "LevelDisplayCam" || !o.activeInHierarchy()) return false;
            cam = &o;
            // Returning true ends the walk at the first match; the other walks return false to
            // visit every object.
            return true;
        },
        false);
    if (!cam || !cam->parent() || alpha <= 0) return;
    int shown = 0;
    float best = 1e9f;
    for (auto& c : cam->parent()->children()) {
        const std::string& n = c->name();
        // The camera's own name begins with "Level" too, and at distance 0 from itself it would
        // win, so it is left out.
        if (n.rfind("Level", 0) != 0 || n == cam->name()) continue;
        const float d = std::fabs(c->worldPosition().x - cam->worldPosition().x);
        if (d < best) {
            best = d;
            // The number follows the five letters, so "Level3" gives 3. A name without digits
            // gives 0.
            shown = std::atoi(n.c_str() + 5);
        }
    }
    // Clamped to 1 to 5, so finding no model (0) shows the first level's portrait.
    auto pic = look_.portraits.find("Textures/GroupSystem/level-" + std::to_string(std::clamp(shown, 1, 5)));
    if (pic == look_.portraits.end()) return;
    const float w = over.w * 0.5f, h = over.h * 0.42f, x = over.x + (over.w - w) / 2, y = over.y + over.h * 0.24f;
    // The turntable under the model, turning.
    painter_.ellipse(x + w / 2, y + h * 0.97f, w * 0.5f, h * 0.09f, {0.42f, 0.36f, 0.7f, alpha});
    painter_.ellipse(x + w / 2, y + h * 0.95f, w * 0.46f, h * 0.07f, {0.62f, 0.56f, 0.9f, alpha});
    // Swings between -1 and 1 about every 4.2 seconds and slides a small highlight across the
    // disc, which makes it seem to turn.
    const float turn = float(std::sin(wallSeconds_ * 1.5));
    painter_.ellipse(x + w / 2 + turn * w * 0.3f, y + h * 0.95f, w * 0.04f, h * 0.025f, {1, 1, 1, 0.8f * alpha});
    // The portrait ends at 92% of the height, within the upper disc's span of 88% to 102%, so the
    // figure stands on it.
    figure_.portrait(painter_, x, y, w, h * 0.92f, pic->second, wallSeconds_);
}

}  // namespace pibo::window
