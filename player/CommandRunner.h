#pragma once
#include <string>
#include <utility>

#include "player/Command.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace pibo::host {
class DesktopHost;
}

namespace pibo::player {

// What a command came to: what the player tells the user (may be empty), or why it was refused.
struct Outcome {
    bool ok = false;
    std::string said;
    std::string error;
};
inline Outcome done(std::string said = {}) { return {true, std::move(said), {}}; }
inline Outcome refused(std::string error) { return {false, {}, std::move(error)}; }

// Carries out the commands that act on the app at once (everything but wait, quit and help):
// host messages, controls, typed speech, settings, sensors. Controls are operated the way the
// child operates them, so a control that does not take input now refuses the command.
class CommandRunner {
public:
    CommandRunner(engine::Engine& engine, host::DesktopHost& host);
    ~CommandRunner();
    CommandRunner(const CommandRunner&) = delete;
    CommandRunner& operator=(const CommandRunner&) = delete;

    // A shake moves the phone to and fro for this long of clock time.
    static constexpr double kShakeSeconds = 0.6;
    // The finger's touches, in clock seconds and gesture units (inches).
    static constexpr double kTouchSeconds = 0.05;  // one tap, down to up
    static constexpr double kTapGapSeconds = 0.1;  // from a release to the next touch
    static constexpr double kLongPressSeconds = 1.0;
    static constexpr double kSwipeSeconds = 0.25;
    static constexpr float kSwipeUnits = 1.5f;

    // Refused when the command cannot be carried out.
    Outcome run(const Command& cmd);

    // TARGET: an object path, "part:NAME" or "field:Class.field". Null with `error` set when it
    // names nothing.
    engine::GameObject* resolve(const std::string& target, std::string& error) const;

    // `hold TARGET S`: the finger goes down on the control (a pointer-event trigger) and, S
    // seconds of clock time later, comes up again. The player lets the clock run in between.
    Outcome holdDown(const std::string& target);
    Outcome holdUp(const std::string& target);

    // `stick left|right X Y S`: the finger goes down on that roaming stick where it gives (X, Y)
    // and comes up S seconds later; `until` is the clock time of the release.
    Outcome stick(const Command& cmd, double& until);
    // `visit PLACE`: the child is back from the centre of that place name.
    Outcome visit(const std::string& place);

    // The screen rectangle (pixels, origin lower left) of TARGET: a UI object's rect, or the
    // box that a hit area covers through the main camera.
    bool screenRect(const std::string& target, float& x0, float& y0, float& x1, float& y1, std::string& error);

private:
    // Control commands (CommandRunnerControls.cpp).
    Outcome host(const Command& cmd);
    Outcome click(const std::string& target);
    Outcome toggle(const std::string& target, bool on);
    Outcome type(const std::string& target, const std::string& text);
    Outcome press(const std::string& handler, const std::string& arg);
    Outcome activity(const std::string& name);
    // One magic trick by its name, whatever the level would choose.
    Outcome magic(const std::string& name);
    Outcome speak(const std::string& text);
    Outcome wake();
    Outcome mic(const std::string& file);
    Outcome set(const std::string& key, const std::string& value);

    // Probes (CommandRunnerProbes.cpp).
    Outcome stars();
    Outcome stats();
    Outcome webPage(const std::string& what);

    // Touch commands (CommandRunnerTouch.cpp).
    Outcome touch(const Command& cmd);
    Outcome tap(const std::string& target);
    Outcome gesture(Command::Kind kind, const std::string& target);
    Outcome swipe(const std::string& direction);
    bool gesturesListening(std::string& error) const;
    // Where the finger goes down on `o`; false when no gesture could see a touch there.
    bool fingerOn(engine::GameObject& o, const std::string& target, float& x, float& y, std::string& error);
    // When the next touch may begin: now, or just after the touches already queued.
    double fingerStart() const;
    static std::string at(float x, float y);
    void shakeStep();
    // Where on the screen (pixels, origin lower left) the child touches `o`; false when it is
    // not in view.
    static bool screenPointOf(engine::GameObject& o, float& x, float& y, std::string& error);

    // Targets (CommandRunner.cpp).
    // The child's finger on `o` lands on it, or on something that covers it (`by`).
    static bool reachable(engine::GameObject& o, std::string& by);
    engine::GameObject* bodyPart(const std::string& part, std::string& error) const;
    engine::GameObject* fieldTarget(const std::string& fieldRef, std::string& error) const;

    engine::Engine& engine_;
    host::DesktopHost& host_;
    int shakeHook_ = 0;
    double shakeStart_ = -1;  // clock time of the running shake, -1 when none
    float restX_ = 0, restY_ = 0, restZ_ = 0;
    bool woken_ = false;  // Pibo was called by name and has not heard a question since
};

}  // namespace pibo::player
