#pragma once
#include <deque>
#include <string>

namespace pibo::player {

// Standard input read without blocking the frame loop: waitForInput() is the loop's frame
// pacing (poll(2) with the frame's remaining time), pending lines come out one at a time.
class ConsoleInput {
public:
    // Waits at most `timeoutMs` for input (0: just looks); reads what has arrived.
    void waitForInput(int timeoutMs);
    bool hasLine() const { return !lines_.empty(); }
    std::string takeLine();
    // Standard input has ended and every line has been taken.
    bool finished() const { return eof_ && lines_.empty(); }

private:
    void readAvailable();

    std::string partial_;
    std::deque<std::string> lines_;
    bool eof_ = false;
};

}  // namespace pibo::player
