#pragma once
#include <map>
#include <string>

#include "engine/core/Math.h"
#include "window/Painter.h"
#include "window/Projection.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace pibo::window {

// The activities' props in the world, where they are and while they are active: the magic
// shows' ball, confetti, fire, smoke, birds, cube, flower and fireworks, the exercise's lamps
// (lit by their emission), fireworks and light pulse, and the energy block flying to Pibo. Each
// is drawn by its kind, found from the object's name.
class PropPainter {
public:
    struct Kind {
        std::string
            shape;  // "ball", "confetti", "fire", "smoke", "bird", "cube", "flower", "fireworks", "lamp", "block"
        float size = 0.1f;  // world units across at scale 1
        engine::Color color{1, 1, 1, 1};
    };
    struct Setup {
        std::map<std::string, Kind> byName;         // object names ("Bird" also matches "Bird(Clone)")
        std::string pulseVolume = "Global Volume";  // its effect 1, parameter 1: the light pulse
        std::string pulseWhile = "Activities/TakeExerciseObj";
    };

    explicit PropPainter(const Setup& setup) : setup_(setup) {}

    // Draws every active prop; how many were drawn.
    int draw(engine::Engine& e, Painter& p, const Projection& proj, double wallSeconds);

private:
    const Kind* kindOf(const engine::GameObject& o) const;
    void drawOne(Painter& p, const Kind& k, engine::Vec2 c, float r, const engine::GameObject& o, double t);

    const Setup& setup_;
};

}  // namespace pibo::window
