#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <SDL.h>

#include "window/FigurePainter.h"
#include "window/IconCache.h"
#include "window/Painter.h"
#include "window/Projection.h"
#include "window/TextCache.h"
#include "window/WindowLook.h"
#include "window/WorldPainter.h"

namespace engine {
class Engine;
class GameObject;
struct Texture;
}  // namespace engine

namespace pibo::window {

// Draws one frame of the loaded scenes: the sky of the current background at the time of day,
// Pibo, and every active UI graphic of the canvases in drawing order.
class SceneRenderer {
public:
    // Typing state the UI shows: the focused input field, whether its caret is lit, and text
    // still being composed by an input method.
    struct Focus {
        std::weak_ptr<engine::GameObject> field;
        bool caretOn = false;
        std::string composing;
    };

    SceneRenderer(SDL_Renderer* r, const WindowLook& look, TextCache& text);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // The name of the sky material shown now; without it, the material "Skybox".
    std::function<std::string()> skyMaterial;

    // `wallSeconds` drives the figure's idle moves; `localHhmm` is the time of day (hours x 100
    // + minutes) that tints the sky.
    void draw(engine::Engine& e, const Projection& proj, const Focus& focus, double wallSeconds, int localHhmm);

    FigurePainter& figure() { return figure_; }

    // The colour to draw text of colour `text` in over `backdrop` so that it reads.
    static engine::Color readable(engine::Color text, const engine::Color& backdrop);

private:
    void drawSky(engine::Engine& e, const Projection& proj, int hhmm);
    void paintSky(const WindowLook::Sky& sky, bool isNight, float rotation, int hhmm, float W, float H);
    void drawUi(engine::Engine& e, const Projection& proj, const Focus& focus);
    // The question stars in the sky, glowing with their emission.
    void drawStars(engine::Engine& e, const Projection& proj);
    // Open web views over everything: a page with its title and address.
    void drawWebViews(engine::Engine& e, const Projection& proj);
    // Props that can be touched in the world (the ball game's balls) as discs of their size.
    void drawSpheres(engine::Engine& e, const Projection& proj);

    // What a text is drawn over: the picture behind it, or the sky.
    engine::Color backdropOf(const engine::GameObject& o, const SDL_FRect& r, const Projection& proj) const;
    // The level display's model on its turntable, over the level page.
    void drawTurntable(engine::Engine& e, const SDL_FRect& over, float alpha);
    // A decoded picture (an avatar) over the rect; false when it cannot be shown.
    bool drawPicture(const engine::Texture& t, const std::shared_ptr<const engine::Texture>& owner, const SDL_FRect& r,
                     float alpha);
    // A spectrum visualiser: its bars side by side across its rect, by their heights.
    void drawSpectrum(const engine::GameObject& o, const SDL_FRect& r, const Projection& proj, float alpha);
    // The box a text is fitted in: its own, or as wide as the control it is centred on.
    SDL_FRect textBox(const engine::GameObject& o, const SDL_FRect& r, const Projection& proj) const;
    // The icon and label of a control that has no text of its own; the icon turned as the
    // object is about the screen's axis (`degrees` counter-clockwise, as the canvas turns it).
    void drawFace(const WindowLook::Sprite& look, const SDL_FRect& r, const engine::Color& fill, float alpha,
                  float degrees);

    SDL_Renderer* r_;
    const WindowLook& look_;
    TextCache& text_;
    IconCache icons_;
    Painter painter_;
    FigurePainter figure_;
    WorldPainter world_;
    PropPainter props_;
    // The sky changes slowly: it is painted into a texture and copied while nothing it shows
    // has changed.
    SDL_Texture* skyTexture_ = nullptr;
    std::string skyKey_;
    double wallSeconds_ = 0;
    // Pictures as textures, while their decoded picture lives.
    std::map<const engine::Texture*, std::pair<std::weak_ptr<const engine::Texture>, SDL_Texture*>> pictures_;
    engine::Color skyTop_{1, 1, 1, 1}, skyBottom_{1, 1, 1, 1};
};

}  // namespace pibo::window
