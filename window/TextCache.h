#pragma once
#include <list>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/core/Math.h"

namespace pibo::window {

// Draws UTF-8 texts (Chinese included) with one TrueType font at any pixel size. Rendered
// lines are kept as textures, so an unchanged label costs one copy per frame.
class TextCache {
public:
    TextCache(SDL_Renderer* r, std::string fontFile);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    bool ok() const { return !fonts_.empty() || probe(); }
    const std::string& error() const { return error_; }

    // Draws `text` at `px` pixels inside the box (window pixels): wrapped to its width; one line
    // is centred in the box, more lines start at its top. Returns the end of the last line (for
    // a caret).
    SDL_FPoint draw(const std::string& text, int px, const SDL_FRect& box, const engine::Color& color);
    // Width and height of one line.
    SDL_Point measure(const std::string& text, int px);
    // The height `text` takes wrapped to `maxW` pixels at `px`.
    float wrappedHeight(const std::string& text, int px, int maxW);
    // The size at which `text` fits the box: `px` when it does, else smaller, but never under
    // `minPx` (a box too small for readable text lets it run over).
    int fit(const std::string& text, int px, int minPx, const SDL_FRect& box);
    // `text` broken into lines of at most `maxW` pixels (0: only at "\n"). A line never starts
    // with closing punctuation ("，", "。", "！" ...): the character before goes down with it.
    const std::vector<std::string>& wrap(const std::string& text, int px, int maxW);
    // Closing punctuation, which keeps to the character before it.
    static bool closesLine(char32_t cp);

private:
    TTF_Font* font(int px);
    bool probe() const;
    struct Entry {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::list<std::string>::iterator age;
    };
    SDL_Texture* line(const std::string& text, int px, const engine::Color& c, int& w, int& h);

    SDL_Renderer* r_;
    std::string file_;
    mutable std::string error_;
    std::map<int, TTF_Font*> fonts_;
    std::unordered_map<std::string, Entry> lines_;
    std::list<std::string> order_;  // most recent first
    std::unordered_map<std::string, std::vector<std::string>> wrapped_;
};

}  // namespace pibo::window
