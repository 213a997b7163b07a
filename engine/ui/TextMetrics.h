#pragma once
#include <string>
#include <string_view>

namespace engine {

// A deterministic stand-in for font metrics, so layout is the same on every machine:
// - a line holds floor(width / fontSize) full-width characters (at least one);
// - CJK and other East Asian wide characters take one full width, everything else half of one;
// - text wraps at any character, "\n" starts a new line, "\r" takes no room;
// - a line is fontSize x 1.2 high; an empty text has no lines and no height.
// Texts are UTF-8; a byte that is not valid UTF-8 counts as one half-width character.
class TextMetrics {
public:
    static constexpr float kLineHeightFactor = 1.2f;

    // Decodes the code point at `i` and advances `i` past it (U+FFFD for an invalid byte).
    static char32_t next(std::string_view s, size_t& i);
    static size_t codePointCount(std::string_view s);
    // The first `n` code points of `s`, never cutting a multi-byte sequence.
    static std::string truncate(std::string_view s, size_t n);
    static bool isFullWidth(char32_t c);

    // Lines of `text` wrapped to `width` (width <= 0: no wrapping).
    static int lineCount(std::string_view text, float fontSize, float width);
    static float lineHeight(float fontSize) { return fontSize * kLineHeightFactor; }
    static float preferredHeight(std::string_view text, float fontSize, float width);
    // Width of the longest line without wrapping.
    static float preferredWidth(std::string_view text, float fontSize);
};

}  // namespace engine
