/*
 * Walks UTF-8 text in steps given by charLen, so that counting and cutting both move from one
 * character start to the next.
 */
#include "app/frame/TextUnits.h"

namespace pibo {

namespace {
// Byte length of the character starting at s[i].
size_t charLen(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length: 0xE4 >> 4 is 14, so three bytes follow as
    // one character. A stray continuation byte matches no pattern and counts as one.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text also counts as one byte, which keeps reads inside
    // the view and the callers' loops moving.
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}
}  // namespace

size_t TextUnits::length(std::string_view s) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); i += charLen(s, i)) ++count;
    return count;
}

// For "a你b" with pos 1 and n 1, the first loop stops at byte 1 and the second at byte 4, so the
// three bytes of "你" are returned. A pos past the end gives an empty string.
std::string TextUnits::sub(std::string_view s, size_t pos, size_t n) {
    size_t i = 0, index = 0;
    while (i < s.size() && index < pos) i += charLen(s, i), ++index;
    size_t start = i, taken = 0;
    while (i < s.size() && taken < n) i += charLen(s, i), ++taken;
    return std::string(s.substr(start, i - start));
}

}  // namespace pibo
