#pragma once
#include <string>

#include "player/Command.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace pibo::host {
class DesktopHost;
}

namespace pibo::player {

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
    static constexpr double kTouchSeconds = 0.05;      // one tap, down to up
    static constexpr double kTapGapSeconds = 0.1;      // from a release to the next touch
    static constexpr double kLongPressSeconds = 1.0;
    static constexpr double kSwipeSeconds = 0.25;
    static constexpr float kSwipeUnits = 1.5f;

    // False with `error` set when the command cannot be carried out; `said` gets what the
    // player tells the user on success (may stay empty).
    bool run(const Command& cmd, std::string& said, std::string& error);

    // TARGET: an object path, "part:NAME" or "field:Class.field". Null with `error` set when it
    // names nothing.
    engine::GameObject* resolve(const std::string& target, std::string& error) const;

    // `hold TARGET S`: the finger goes down on the control (a pointer-event trigger) and, S
    // seconds of clock time later, comes up again. The player lets the clock run in between.
    bool holdDown(const std::string& target, std::string& said, std::string& error);
    bool holdUp(const std::string& target, std::string& said, std::string& error);

    // `stick left|right X Y S`: the finger goes down on that roaming stick where it gives (X, Y)
    // and comes up S seconds later; `until` is the clock time of the release.
    bool stick(const Command& cmd, std::string& said, std::string& error, double& until);
    // `visit PLACE`: the child is back from the centre of that place name.
    bool visit(const std::string& place, std::string& said, std::string& error);

    // The screen rectangle (pixels, origin lower left) of TARGET: a UI object's rect, or the
    // box that a hit area covers through the main camera.
    bool screenRect(const std::string& target, float& x0, float& y0, float& x1, float& y1, std::string& error);

private:
    bool host(const Command& cmd, std::string& said, std::string& error);
    bool click(const std::string& target, std::string& said, std::string& error);
    bool toggle(const std::string& target, bool on, std::string& said, std::string& error);
    bool type(const std::string& target, const std::string& text, std::string& said, std::string& error);
    bool press(const std::string& handler, const std::string& arg, std::string& said, std::string& error);
    bool activity(const std::string& name, std::string& said, std::string& error);
    bool speak(const std::string& text, std::string& said, std::string& error);
    bool wake(std::string& said);
    bool mic(const std::string& file, std::string& said, std::string& error);
    bool set(const std::string& key, const std::string& value, std::string& said, std::string& error);
    bool stars(std::string& said);
    bool webPage(const std::string& what, std::string& said, std::string& error);
    bool touch(const Command& cmd, std::string& said, std::string& error);
    bool tap(const std::string& target, std::string& said, std::string& error);
    bool gesture(Command::Kind kind, const std::string& target, std::string& said, std::string& error);
    bool swipe(const std::string& direction, std::string& said, std::string& error);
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
