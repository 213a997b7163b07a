#pragma once
#include <functional>
#include <string>

namespace pibo {

// Calls from the growth code into the start-up and the conversation, which are wired in by the
// main program. An unwired call is written to the debug log as an error and does nothing else.
class GrowthSeams {
public:
    // Back to the host's login screen (ReturnToApp.JumpLogin).
    static std::function<void()> jumpLogin;
    // Pibo says a line with the reply frame and its voice (AIController.TuLinWTV).
    static std::function<void(const std::string& text)> sayLine;

    static void JumpLogin();
    static void SayLine(const std::string& text);
};

}  // namespace pibo
