#pragma once
#include <map>
#include <string>

#include "engine/core/Math.h"
#include "window/Painter.h"
#include "window/Projection.h"

namespace engine {
class Engine;
}

namespace pibo::window {

class TextCache;

// The play area while Pibo roams: the ground under the character in perspective through the
// main camera, paths from home to each centre, each centre as a landmark with its name where its
// zone is, and a small map with the centres and Pibo's place and heading.
class WorldPainter {
public:
    struct Landmark {
        std::string name;  // shown under the roof
        engine::Color color{0.7f, 0.6f, 1, 1};
    };
    struct Setup {
        std::string whileShown = "CharacterPrefab/Canvas/Sticks";  // the world shows while this is active
        std::string area = "PlayArea";                             // its children are the zones
        std::string character = "CharacterPrefab/Controller";      // the body that walks
        engine::Vec3 home{-18.64f, -4, -96.57f};    // where it starts, in its parent's space: the paths' hub
        std::map<std::string, Landmark> landmarks;  // by zone name; zones without one are not drawn
        // The follow camera: behind and above its pivot, looking down a little.
        std::string view = "CharacterPrefab/Controller/CameraContorller";
        float back = 9, up = 1.5f, pitch = 10, fov = 60;
        engine::Color grass{0.56f, 0.8f, 0.45f, 1}, grass2{0.5f, 0.74f, 0.4f, 1}, path{0.93f, 0.84f, 0.62f, 1};
    };

    WorldPainter(const Setup& setup, TextCache& text) : setup_(setup), text_(text) {}

    // False (nothing drawn) unless Pibo is roaming.
    bool draw(engine::Engine& e, Painter& p, const Projection& proj);
    // Where the walking character stands and how tall it is on screen, from the last drawn view
    // (window pixels: the feet's point and the head's height); false when not roaming.
    bool character(engine::Vec2& feet, float& height) const;

private:
    // A world point through the follow camera in window pixels; false behind it or too near.
    bool toWindow(const engine::Vec3& w, engine::Vec2& out) const;
    void drawMap(Painter& p, const Projection& proj, engine::Vec3 me, float heading,
                 const std::map<std::string, engine::Vec3>& zones);

    const Setup& setup_;
    TextCache& text_;
    // The view of the last frame.
    engine::Vec3 eye_;
    engine::Mat3 look_;
    float tanHalf_ = 0.5f, windowW_ = 1, windowH_ = 1;
    bool roaming_ = false;
    engine::Vec3 at_;
};

}  // namespace pibo::window
