/*
 * Maps an enum to its name in a table and back through a Json value, so one call serves both
 * reading and writing. The table must list names in enum order from 0, since the position is the
 * value.
 */
#pragma once
#include <array>
#include <cstddef>
#include <string>

#include "engine/core/FieldBinder.h"
#include "engine/json/Json.h"

namespace engine {

// Serializes an enum by name ("Radial360"); authored data may also give its number.
template <class E, size_t N>
void enumField(FieldBinder& b, const char* name, E& v, const std::array<const char*, N>& names) {
    if (!b.reading()) {
        const auto i = static_cast<size_t>(v);
        // A value outside the table is written as its number.
        Json raw = i < N ? Json(names[i]) : Json(static_cast<int>(i));
        b.field(name, raw);
        return;
    }
    Json raw;
    b.field(name, raw);
    // Null leaves v as it was, without a warning.
    if (raw.is_null()) return;
    if (raw.is_string()) {
        const auto s = raw.get<std::string>();
        for (size_t i = 0; i < N; ++i)
            if (s == names[i]) {
                v = static_cast<E>(i);
                return;
            }
    } else if (raw.is_number_integer()) {
        const auto i = raw.get<long long>();
        // With three names, 2 is accepted and 3 falls through to the warning, leaving v unchanged.
        if (i >= 0 && static_cast<size_t>(i) < N) {
            v = static_cast<E>(i);
            return;
        }
    }
    b.warn(std::string("unknown value for ") + name + ": " + raw.dump());
}

}  // namespace engine
