#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/json/JsonFwd.h"

// In programs that link the engine, the members of the tree type are compiled once, in
// Json.cpp, not again in every file.
#ifdef PIBO_ENGINE_JSON_INSTANCE
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
#endif

namespace engine {

// Nesting deeper than this is refused: nothing sent from outside needs more, and the tree of a
// deeper text costs memory out of all proportion to its size.
constexpr size_t kMaxJsonDepth = 64;

// Parses `text` in one pass; never throws. On failure (bad syntax, nesting deeper than
// kMaxJsonDepth) returns nothing and, when asked, the reason.
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr);
// The same for readers that test is_discarded(): a discarded value on failure.
Json parseJsonOrDiscarded(std::string_view text);

// Readers that accept a number carried as text as well as a JSON number: "3" and 3 both give 3.
// Integers truncate toward zero (7.9 gives 7). Nothing for null, booleans, objects, arrays,
// text that is not wholly a number, or values out of range.
std::optional<double> lenientNumber(const Json& value);
std::optional<long long> lenientInteger(const Json& value);
// The same on a key of an object, with a fallback when the key is missing or unreadable.
double lenientNumber(const Json& object, std::string_view key, double fallback);
long long lenientInteger(const Json& object, std::string_view key, long long fallback);

// The text form of a scalar: strings as they are, numbers in decimal (shortest form that reads
// back the same), booleans as "True"/"False", null as "". Objects and arrays as JSON text.
std::string jsonText(const Json& value);

}  // namespace engine
