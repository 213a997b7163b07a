#pragma once
#include <string>
#include <string_view>

namespace pibo {

// Lengths and cuts of UTF-8 text counted in characters (code points), as the texts shown and
// spoken are measured. Invalid bytes count as one character each.
class TextUnits {
public:
    static size_t length(std::string_view s);
    // Up to `n` characters from character `pos`.
    static std::string sub(std::string_view s, size_t pos, size_t n = std::string_view::npos);
};

}  // namespace pibo
