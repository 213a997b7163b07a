#pragma once
#include <map>
#include <string>

#include "engine/core/Math.h"
#include "window/Painter.h"
#include "window/Projection.h"
#include "window/WindowLook.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace pibo::window {

class TextCache;

// Draws Pibo as a flat figure: each body part where its hit area (a box collider) appears
// through the main camera, in the look of the level model shown, with the face and pose of the
// emotion and motion the model's animators play.
class FigurePainter {
public:
    // The window-pixel rectangle of one hit area, and which part it is.
    struct Part {
        std::string part;  // "head", "body", "hand", "foot"
        float x = 0, y = 0, w = 0, h = 0;
        float cx() const { return x + w / 2; }
        float cy() const { return y + h / 2; }
    };
    // What the model shows now, read from the scene.
    struct Pose {
        std::string model;    // "P1", ...
        std::string emotion;  // face: "happy", "angry", "sad", "fear", "blink"
        std::string clip;     // the motion's clip state
        double clipTime = 0;
        bool lying = false;
        bool sleeping = false;
        bool hearts = false;
        bool evolving = false;
        engine::Color emission{0, 0, 0, 0};  // the model's strongest emission now
        float emissionRise = 0;              // how far it is above its resting value (0..)
        engine::Color cover{0, 0, 0, 0};     // the face cover's emission
    };

    FigurePainter(const WindowLook& look, TextCache& text) : look_(look), text_(text) {}

    // Parts of the current model in window pixels; empty when no model or camera is there.
    std::vector<Part> parts(engine::Engine& e, const Projection& proj, engine::GameObject** model = nullptr) const;
    Pose pose(engine::Engine& e, engine::GameObject& model);
    void draw(engine::Engine& e, Painter& p, const Projection& proj, double wallSeconds);

    // The figure of `model` standing in a box (window pixels): the level pictures.
    void portrait(Painter& p, float x, float y, float w, float h, const std::string& model, double wallSeconds);

private:
    void drawFigure(Painter& p, const std::vector<Part>& parts, const Pose& pose, double t);
    void drawFace(Painter& p, const Part& head, const WindowLook::Figure& fig, const Pose& pose, double t);

    const WindowLook& look_;
    TextCache& text_;
    std::map<std::string, float> restingEmission_;  // per material name, the lowest seen
};

}  // namespace pibo::window
