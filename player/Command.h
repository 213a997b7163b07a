#pragma once
#include <string>
#include <vector>

namespace pibo::player {

// One console or script line, split into its verb and arguments. Verbs whose last argument is
// free text (host, type, speak, set, press) keep the rest of the line in that argument as typed.
struct Command {
    enum class Kind {
        None,  // blank line or comment
        Wait,
        Host,
        Tap,
        TripleTap,
        LongPress,
        Swipe,
        Shake,
        Click,
        Toggle,
        Type,
        Press,
        Speak,
        Wake,
        Set,
        Accel,
        Mic,
        Hold,
        Quit,
        Help,
        Screenshot,
        Mouse,
        Where,
        Activity,
        Stars,
        Stats,
        WebPage,
        Stick,
        Visit,
        Interact,
    };
    Kind kind = Kind::None;
    std::string verb;
    std::vector<std::string> args;
    double number = 0;  // wait, hold, stick: seconds; interact: the kind
    double xyz[3] = {0, 0, 0};

    // False with `error` set when the line is not a well-formed command.
    static bool parse(const std::string& line, Command& out, std::string& error);
    static const char* help();
};

}  // namespace pibo::player
