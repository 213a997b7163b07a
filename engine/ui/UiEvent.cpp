/*
 * Turns event values into text for handler bindings and logs bindings that could not be invoked.
 */
#include "engine/ui/UiEvent.h"

#include <charconv>

#include "engine/log/Log.h"

namespace engine::detail {

std::string eventArg(bool v) { return v ? "true" : "false"; }
std::string eventArg(int v) { return std::to_string(v); }
std::string eventArg(float v) {
    char buf[32];
    // to_chars writes the shortest text that reads back as the same float and no terminator, so
    // r.ptr marks the end.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
std::string eventArg(const std::string& v) { return v; }

void reportUnbound(const HandlerBinding& b) {
    Log::warning("ui: no handler or no active target for ", b.handler.empty() ? "(unnamed)" : b.handler);
}

}  // namespace engine::detail
