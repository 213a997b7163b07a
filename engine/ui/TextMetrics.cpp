/*
 * Measures UTF-8 text without a font, counting in half-width units. The decoder turns bytes into
 * code points, and one shared line walk feeds both the line count and the widest line, so height
 * and width agree on what a line is. Nothing is remembered between calls.
 */
#include "engine/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>

namespace engine {

// The caller must pass i < s.size(). An invalid sequence moves i by one byte only, so loops over a
// text still advance and the next byte gets its own try. For example C3 A9 gives (0x03 << 6) |
// 0x29 = 0xE9.
char32_t TextMetrics::next(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    }
    // Catches stray continuation bytes and sequences cut off by the end of the text, before the
    // loop below reads s[i + k].
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogates are not characters either.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by sequence length: C0 80 decodes to 0, below the two-byte minimum 0x80, so
    // it is rejected.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

size_t TextMetrics::codePointCount(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) next(s, i);
    return n;
}

std::string TextMetrics::truncate(std::string_view s, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) next(s, i);
    return std::string(s.substr(0, i));
}

bool TextMetrics::isFullWidth(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) ||  // Hangul Jamo
           (c >= 0x2E80 && c <= 0xA4CF) ||  // CJK radicals .. Yi, incl. CJK punctuation and ideographs
           (c >= 0xAC00 && c <= 0xD7A3) ||  // Hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||  // CJK compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) ||  // CJK compatibility forms
           (c >= 0xFF00 && c <= 0xFF60) ||  // full-width forms
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||  // emoji
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);  // CJK extensions
}

namespace {
// Walks the text line by line in half-width units; calls `line(units)` for every line.
template <class F>
void forEachLine(std::string_view text, int capacity, F&& line) {
    if (text.empty()) return;
    int used = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = TextMetrics::next(text, i);
        if (c == '\n') {
            line(used);
            used = 0;
            continue;
        }
        if (c == '\r') continue;
        const int cost = TextMetrics::isFullWidth(c) ? 2 : 1;
        // With capacity 4 and 3 units used, a full-width character needs 5, so the line closes at
        // 3 and the character starts the next one.
        if (capacity > 0 && used > 0 && used + cost > capacity) {
            line(used);
            used = 0;
        }
        used += cost;
    }
    // The last line has no newline to close it, so "a\n" reports two lines, the second with 0
    // units.
    line(used);
}

int capacityFor(float fontSize, float width) {
    if (width <= 0 || fontSize <= 0) return 0;
    // Rounding down comes before doubling: width 50 at size 20 gives 2 full-width characters, so 4
    // units. The minimum of 2 units leaves room for one full-width character.
    return 2 * std::max(1, static_cast<int>(std::floor(width / fontSize)));
}
}  // namespace

int TextMetrics::lineCount(std::string_view text, float fontSize, float width) {
    int n = 0;
    forEachLine(text, capacityFor(fontSize, width), [&](int) { ++n; });
    return n;
}

float TextMetrics::preferredHeight(std::string_view text, float fontSize, float width) {
    return static_cast<float>(lineCount(text, fontSize, width)) * lineHeight(std::max(0.f, fontSize));
}

float TextMetrics::preferredWidth(std::string_view text, float fontSize) {
    int widest = 0;
    forEachLine(text, 0, [&](int units) { widest = std::max(widest, units); });
    return static_cast<float>(widest) * std::max(0.f, fontSize) / 2;
}

}  // namespace engine
