#pragma once
#include <cstdio>
#include <functional>
#include <string>

#include "engine/json/Json.h"

namespace pibo::player {

// Tells the user in plain words what Pibo says and does, from the event log's records.
class Narrator {
public:
    explicit Narrator(std::FILE* out) : out_(out) {}
    void onRecord(const engine::Json& rec);
    // A line of the player itself (command results, errors).
    void say(const std::string& line);
    // Also told every narrated line (the window's overlay shows the last ones).
    std::function<void(const std::string&)> onLine;

private:
    void line(double t, const std::string& text);

    std::FILE* out_;
};

}  // namespace pibo::player
