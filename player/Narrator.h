#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "engine/json/Json.h"

namespace pibo::player {

// Tells the user in plain words what Pibo says and does, from the event log's records.
class Narrator {
public:
    explicit Narrator(std::FILE* out) : out_(out) {}
    ~Narrator() { flushTyping(); }
    void onRecord(const engine::Json& rec);
    // Once per frame with the clock time: a label that has stopped being typed out is told now.
    void tick(double now);
    // A line of the player itself (command results, errors).
    void say(const std::string& line);
    // Also told every narrated line (the window's overlay shows the last ones).
    std::function<void(const std::string&)> onLine;

private:
    void line(double t, const std::string& text);
    void onText(double t, const std::string& path, const std::string& text);
    void flushTyping();

    std::FILE* out_;
    // A label typed out character by character is told once, with its whole text and the time
    // typing began: while its text keeps growing it is held back (other events go on being told).
    struct Label {
        std::string text;
        double changedAt = -1e9;
        double heldSince = 0;
        bool held = false;
    };
    void tell(Label& label);
    std::map<std::string, Label> labels_;
};

}  // namespace pibo::player
