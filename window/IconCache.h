#pragma once
#include <map>
#include <string>
#include <utility>

#include <SDL.h>

namespace pibo::window {

// The controls' icons: vector drawings (SVG) of the repository, rasterised at the size they are
// drawn and kept as textures.
class IconCache {
public:
    IconCache(SDL_Renderer* r, std::string dir) : r_(r), dir_(std::move(dir)) {}
    ~IconCache();
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // Draws icon `name` (DIR/NAME.svg) fitted and centred in the box, turned clockwise by
    // `degrees`; false when there is no such icon (a missing file is reported once on stderr).
    bool draw(const std::string& name, const SDL_FRect& box, float alpha, double degrees = 0);

private:
    SDL_Texture* texture(const std::string& name, int px);

    SDL_Renderer* r_;
    std::string dir_;
    std::map<std::pair<std::string, int>, SDL_Texture*> textures_;  // null: cannot be read
};

}  // namespace pibo::window
