/*
 * Loads SVG icons as textures and draws them centred in a box. draw() picks the pixel size and
 * asks texture(), which reads and rasterises a file only when that name and size pair is new. The
 * map keeps each result until the destructor runs, failures included.
 */
#include "window/IconCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <SDL_image.h>

namespace pibo::window {

// SDL_DestroyRenderer frees its textures too, so the cache must go before its renderer.
IconCache::~IconCache() {
    for (auto& [k, t] : textures_)
        if (t) SDL_DestroyTexture(t);
}

SDL_Texture* IconCache::texture(const std::string& name, int px) {
    const auto key = std::make_pair(name, px);
    if (auto it = textures_.find(key); it != textures_.end()) return it->second;
    SDL_Texture* t = nullptr;
    const std::string file = dir_ + "/" + name + ".svg";
    if (SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb")) {
        // Rasterised at the drawn size, so the edges stay sharp at any window scale.
        if (SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, px, px)) {
            t = SDL_CreateTextureFromSurface(r_, s);
            SDL_FreeSurface(s);
        }
        SDL_RWclose(rw);
    }
    // Runs before this result is stored, so an entry of the same name at another size means the
    // failure was already reported.
    if (!t && std::none_of(textures_.begin(), textures_.end(), [&](auto& e) { return e.first.first == name; }))
        std::fprintf(stderr, "window: cannot read the icon %s: %s\n", file.c_str(), IMG_GetError());
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    textures_[key] = t;
    return t;
}

bool IconCache::draw(const std::string& name, const SDL_FRect& box, float alpha, double degrees) {
    const float side = std::min(box.w, box.h);
    if (side < 2 || alpha <= 0) return false;
    // Rounded to whole pixels, so boxes of 31.6 and 32.4 share the texture of size 32.
    SDL_Texture* t = texture(name, int(std::lround(side)));
    if (!t) return false;
    SDL_SetTextureAlphaMod(t, Uint8(std::clamp(alpha, 0.f, 1.f) * 255));
    const SDL_FRect dst{box.x + (box.w - side) / 2, box.y + (box.h - side) / 2, side, side};
    SDL_RenderCopyExF(r_, t, nullptr, &dst, degrees, nullptr, SDL_FLIP_NONE);
    return true;
}

}  // namespace pibo::window
