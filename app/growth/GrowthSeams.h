#pragma once
#include <functional>
#include <string>

namespace pibo {

// Calls from the growth code into the conversation, which the main program wires in. An unwired
// call is written to the debug log as an error and does nothing else.
class GrowthSeams {
public:
    // Pibo says a line with the reply frame and its voice (AIController.TuLinWTV).
    static std::function<void(const std::string& text)> sayLine;

    static void SayLine(const std::string& text);
};

}  // namespace pibo
