#pragma once
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "player/ConsoleInput.h"
#include "player/EmbeddedServer.h"
#include "player/Narrator.h"
#include "player/PlayerOptions.h"

namespace engine {
class Engine;
class GameObject;
class HttpRequest;
}  // namespace engine
namespace pibo::host {
class DesktopHost;
}
namespace pibo::window {
class Window;
}

namespace pibo::player {

class CommandRunner;
class EventRecorder;
struct Command;

// The `pibo` program: sets up the engine, the desktop host and the backend, starts the app in
// "LoadScene", and runs the frame loop while it takes commands from the console or a script.
//
// Clocks. Real clock: 60 ticks a second paced by poll(2) on standard input; commands run between
// ticks and `wait` lets the loop run that long. Virtual clock: the clock moves only with `wait`,
// 60 ticks per simulated second, as fast as the machine allows while no request is in flight
// and no faster than real time while one is (so streamed replies keep their timing).
//
// When the app asks the host to `reload`, the activity restarts: "LoadScene" is loaded again in
// the same engine (objects kept across scene changes stay, as they do in the app's process) and
// the host hands over the token again.
class Player {
public:
    enum Exit { Ok = 0, CommandFailed = 1, SetupFailed = 2, BackendUnreachable = 3 };

    explicit Player(PlayerOptions options);
    ~Player();
    int run();

private:
    bool setUp(std::string& error);
    void startApp();
    int runScript();
    int runConsole();
    // Carries out one line; false when it failed. Sets `quit_` on quit.
    bool execute(const std::string& line);
    // Lets the clock run `seconds`.
    void advance(double seconds);
    void frame(double dt);
    // Waits up to `ms` for the next frame: on the console's input when interactive.
    void pace(int ms);
    void playHostSpeech(const std::string& path);
    // Notes whether a finished request reached the backend.
    void noteReply(const engine::HttpRequest& r);
    bool autoToken() const { return opts_.autoToken && hostLogin_ && !token_.empty(); }
    bool openWindow(std::string& error);
    bool screenshot(const std::string& file);
    // Queues on the backend what Pibo does at its next idle ask (its admin route).
    bool interact(int kind, const std::string& condition, const std::string& line);
    void sendInteraction();

    PlayerOptions opts_;
    Narrator narrator_;
    EmbeddedServer server_;
    ConsoleInput console_;
    std::unique_ptr<engine::Engine> engine_;
    std::shared_ptr<host::DesktopHost> host_;
    std::unique_ptr<EventRecorder> recorder_;
    std::unique_ptr<CommandRunner> runner_;
    std::unique_ptr<window::Window> window_;
    std::string token_;
    std::string backend_;
    std::deque<std::shared_ptr<engine::HttpRequest>> interactions_;  // waiting to go to the backend
    std::shared_ptr<engine::HttpRequest> interactionSent_;
    bool backendReached_ = false;
    bool unreachableSaid_ = false;
    bool interactive_ = false;
    bool quit_ = false;
    bool pendingToken_ = false;
    bool hostLogin_ = true;
    std::chrono::steady_clock::time_point lastFrame_;
    std::weak_ptr<engine::GameObject> hostVoice_;
    int lockFd_ = -1;  // the data directory's lock, held to the end
};

}  // namespace pibo::player
