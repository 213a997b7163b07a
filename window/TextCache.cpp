/*
 * Turns UTF-8 text into textures and copies them to the renderer, caching open fonts by size, line
 * breaks by size and width, and rendered lines by size, colour and text. Drawing, fitting and
 * height all use the same wrapping, so a size chosen by measuring breaks the same way when drawn.
 * The renderer and the font library must outlive the object, since its destructor frees textures
 * and fonts.
 */
#include "window/TextCache.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/ui/TextMetrics.h"

namespace pibo::window {

namespace {
// Bounds both line caches, which empty differently: rendered lines lose the least recently used,
// wrapped texts are all dropped at once.
constexpr size_t kMaxLines = 400;
}

TextCache::TextCache(SDL_Renderer* r, std::string fontFile) : r_(r), file_(std::move(fontFile)) {
    if (!TTF_WasInit()) TTF_Init();
}

TextCache::~TextCache() {
    for (auto& [k, e] : lines_) SDL_DestroyTexture(e.tex);
    for (auto& [px, f] : fonts_) TTF_CloseFont(f);
}

bool TextCache::probe() const {
    TTF_Font* f = TTF_OpenFont(file_.c_str(), 12);
    if (!f) {
        error_ = std::string("cannot open the font ") + file_ + ": " + TTF_GetError();
        return false;
    }
    TTF_CloseFont(f);
    return true;
}

// Sizes outside 4 to 200 share the entry of the nearest limit, so 300 gives the font of 200. A
// failed open is not stored.
TTF_Font* TextCache::font(int px) {
    px = std::clamp(px, 4, 200);
    if (auto it = fonts_.find(px); it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(file_.c_str(), px);
    if (!f) {
        error_ = std::string("cannot open the font ") + file_ + ": " + TTF_GetError();
        return nullptr;
    }
    fonts_[px] = f;
    return f;
}

SDL_Point TextCache::measure(const std::string& text, int px) {
    SDL_Point p{0, 0};
    if (TTF_Font* f = font(px)) TTF_SizeUTF8(f, text.empty() ? " " : text.c_str(), &p.x, &p.y);
    if (text.empty()) p.x = 0;
    return p;
}

SDL_Texture* TextCache::line(const std::string& text, int px, const engine::Color& c, int& w, int& h) {
    const SDL_Color col{Uint8(std::clamp(c.r, 0.f, 1.f) * 255), Uint8(std::clamp(c.g, 0.f, 1.f) * 255),
                        Uint8(std::clamp(c.b, 0.f, 1.f) * 255), 255};
    // Alpha is left out because draw() applies it to the texture, so a fading label keeps one
    // entry. White "Hi" at 24 has the key "24|255,255,255|Hi".
    std::string key = std::to_string(px) + '|' + std::to_string(col.r) + ',' + std::to_string(col.g) + ',' +
                      std::to_string(col.b) + '|' + text;
    if (auto it = lines_.find(key); it != lines_.end()) {
        order_.erase(it->second.age);
        order_.push_front(key);
        it->second.age = order_.begin();
        w = it->second.w;
        h = it->second.h;
        return it->second.tex;
    }
    TTF_Font* f = font(px);
    if (!f) return nullptr;
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), col);
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(r_, s);
    w = s->w;
    h = s->h;
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    // Evicts before inserting, so the new line cannot be the one removed. order_ and lines_ hold
    // the same keys, so the last one is found without a check.
    while (lines_.size() >= kMaxLines) {
        auto old = lines_.find(order_.back());
        SDL_DestroyTexture(old->second.tex);
        lines_.erase(old);
        order_.pop_back();
    }
    order_.push_front(key);
    lines_[key] = {t, w, h, order_.begin()};
    return t;
}

bool TextCache::closesLine(char32_t cp) {
    static constexpr std::u32string_view kClosing = U"，。、！？；：）》」』】〉”’…,.!?;:)]}";
    return kClosing.find(cp) != std::u32string_view::npos;
}

// The result refers into wrapped_ and lasts until a later call for an uncached text clears the
// full cache; copy it to keep it longer.
const std::vector<std::string>& TextCache::wrap(const std::string& text, int px, int maxW) {
    const std::string key = std::to_string(px) + '|' + std::to_string(maxW) + '|' + text;
    if (auto it = wrapped_.find(key); it != wrapped_.end()) return it->second;
    if (wrapped_.size() >= kMaxLines) wrapped_.clear();
    std::vector<std::string> lines;
    TTF_Font* f = font(px);
    auto widthOf = [&](const std::string& s) {
        int w = 0, h = 0;
        TTF_SizeUTF8(f, s.c_str(), &w, &h);
        return w;
    };
    // Wrap at any character, the way the layout measures text; "\n" breaks a line.
    std::string cur;
    size_t lastStart = 0;  // where the last character of `cur` starts in it
    size_t i = 0;
    while (f && i < text.size()) {
        const size_t start = i;
        const char32_t cp = engine::TextMetrics::next(text, i);
        if (cp == U'\n') {
            lines.push_back(cur);
            cur.clear();
            lastStart = 0;
            continue;
        }
        if (cp == U'\r') continue;
        const std::string ch = text.substr(start, i - start);
        // The check for an empty `cur` gives a character wider than `maxW` a line to itself
        // instead of pushing an empty one.
        if (maxW > 0 && !cur.empty() && widthOf(cur + ch) > maxW) {
            // Punctuation that would open the new line takes the character before it along,
            // unless that would empty the line or is punctuation too.
            std::string carry;
            size_t at = lastStart;
            if (closesLine(cp) && lastStart > 0 && !closesLine(engine::TextMetrics::next(cur, at))) {
                // With "ABC" in `cur` and "," no longer fitting, "AB" is pushed and the next line
                // starts as "C,".
                carry = cur.substr(lastStart);
                cur.erase(lastStart);
            }
            lines.push_back(cur);
            cur = carry;
        }
        lastStart = cur.size();
        cur += ch;
    }
    // Runs even when nothing is left, so the result has at least one line, and "a\n" gives "a" and
    // an empty line.
    lines.push_back(cur);
    return wrapped_[key] = std::move(lines);
}

int TextCache::fit(const std::string& text, int px, int minPx, const SDL_FRect& box) {
    px = std::max(px, minPx);
    // Tries each size downwards; `minPx` itself is returned untested, so from 20 with a minimum of
    // 18 only 20 and 19 are measured.
    for (; px > minPx; --px) {
        TTF_Font* f = font(px);
        if (!f) break;
        const auto& lines = wrap(text, px, int(box.w));
        bool fits = float(TTF_FontLineSkip(f)) * float(lines.size()) <= box.h + 1;
        // Wrapping alone does not ensure the width, since a single wide character may stick out.
        for (size_t k = 0; fits && k < lines.size(); ++k) fits = measure(lines[k], px).x <= int(box.w) + 1;
        if (fits) break;
    }
    return px;
}

float TextCache::wrappedHeight(const std::string& text, int px, int maxW) {
    TTF_Font* f = font(px);
    return f ? float(TTF_FontLineSkip(f)) * float(wrap(text, px, maxW).size()) : 0.f;
}

SDL_FPoint TextCache::draw(const std::string& text, int px, const SDL_FRect& box, const engine::Color& color) {
    SDL_FPoint end{box.x, box.y};
    TTF_Font* f = font(px);
    if (!f || color.a <= 0) return end;
    const std::vector<std::string>& lines = wrap(text, px, int(box.w));
    const int lineH = TTF_FontLineSkip(f);
    const float total = float(lineH) * float(lines.size());
    float y = lines.size() == 1 ? box.y + (box.h - total) / 2 : box.y;
    for (size_t k = 0; k < lines.size(); ++k) {
        int w = 0, h = 0;
        float x = box.x;
        if (!lines[k].empty()) {
            SDL_Texture* t = line(lines[k], px, color, w, h);
            if (lines.size() == 1) x = box.x + (box.w - float(w)) / 2;
            if (t) {
                // Set on each copy because the cached texture is shared by texts of different
                // alpha.
                SDL_SetTextureAlphaMod(t, Uint8(std::clamp(color.a, 0.f, 1.f) * 255));
                const SDL_FRect dst{x, y, float(w), float(h)};
                SDL_RenderCopyF(r_, t, nullptr, &dst);
            }
        } else if (lines.size() == 1) {
            // Nothing to copy, but the caret of an empty text belongs in the middle, where typed
            // text would appear.
            x = box.x + box.w / 2;
        }
        end = {x + float(w), y};
        if (k + 1 < lines.size()) y += float(lineH);
    }
    return end;
}

}  // namespace pibo::window
