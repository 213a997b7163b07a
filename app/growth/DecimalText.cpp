/*
 * Turns numbers into text through the standard library, falling back to std::to_string if a float
 * does not fit the 64-byte buffer.
 */
#include "app/growth/DecimalText.h"

#include <charconv>

namespace pibo {

std::string DecimalText::of(float value) {
    if (value == 0.0f) value = 0.0f;  // no "-0"
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(value);
    return std::string(buf, end);
}

std::string DecimalText::of(int value) { return std::to_string(value); }

}  // namespace pibo
