#pragma once
// The name of the JSON tree type, for headers that only pass trees by reference; files that
// read or build trees include engine/json/Json.h.
#include <nlohmann/json_fwd.hpp>

namespace engine {

// Key order is part of several wire formats, so every tree keeps insertion order.
using Json = nlohmann::ordered_json;

}  // namespace engine
