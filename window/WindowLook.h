#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "window/PropPainter.h"
#include "window/WorldPainter.h"

namespace pibo::window {

// How the window draws what has no picture of its own: skies by material name, Pibo's figure
// per level model, and the look of sprites by name. Authored in config/window/look.json.
class WindowLook {
public:
    struct Sky {
        engine::Color top{0.49f, 0.78f, 0.95f, 1};
        engine::Color bottom{0.9f, 0.96f, 1, 1};
        bool sun = false;
        bool moon = false;
    };
    struct Figure {
        engine::Color body{1, 1, 1, 1}, head{1, 1, 1, 1}, limb{0.85f, 0.9f, 0.95f, 1};
        engine::Color accent{0.43f, 0.78f, 1, 1}, screen{0.14f, 0.2f, 0.29f, 1}, eyes{0.5f, 0.95f, 1, 1};
        std::string headShape = "round";  // "round" or "rounded"
        int antenna = 0;
        bool ears = false;
        bool glow = false;
    };
    struct Sprite {
        std::string shape = "rounded";  // "rect", "rounded" or "circle"
        engine::Color color{1, 1, 1, 1};
        std::string label;
        std::string icon;  // an SVG of the icon folder, without ".svg"
    };

    // False with `error` set when the file cannot be read; the built-in looks stay then.
    bool load(const std::string& file, std::string* error = nullptr);

    std::string font = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    // Where the icons are (beside the look file), and the smallest text drawn, in window pixels.
    std::string iconDir;
    int minTextPx = 13;
    Sky defaultSky;
    std::map<std::string, Sky> skies;
    engine::Color ground{0.61f, 0.84f, 0.49f, 1};
    int nightFrom = 1900, nightTo = 600;  // hours x 100 + minutes
    float nightDarken = 0.45f;
    std::map<std::string, Figure> figures;
    std::string characterRoot = "player1-5";
    std::vector<std::string> sleepObjects, heartObjects, lyingStates;
    std::string evolution;
    // Sprites that are pictures of a level model ("Textures/GroupSystem/level-3": "P4").
    std::map<std::string, std::string> portraits;
    // The name of the UI page over which the level display's model is drawn.
    std::string turntableOver = "GroupDisplay";
    Sprite defaultSprite;
    std::map<std::string, Sprite> sprites;
    // The activities' props.
    PropPainter::Setup props;
    // The play area while roaming.
    WorldPainter::Setup world;

    const Sky& sky(const std::string& material) const;
    // The figure of a level model by its name ("P3", "custom ..."); P1's when none matches.
    const Figure& figure(const std::string& model) const;
    // An unknown sprite gets a soft colour of its own, so different sprites tell apart.
    Sprite sprite(const std::string& name) const;

    // "#rrggbb" or "#rrggbbaa"; false when malformed.
    static bool parseColor(const std::string& text, engine::Color& out);
};

}  // namespace pibo::window
