#pragma once
#include <functional>
#include <map>
#include <string>

namespace engine {
class Engine;
}
namespace pibo::host {
class DesktopHost;
}

namespace pibo::player {

// Connects the engine's and the host's observers to the engine's event log: scene changes,
// requests as sent, host calls, settings writes, debug log lines, objects shown and hidden,
// label texts. (Host messages and the app's own effects are recorded where they happen.)
class EventRecorder {
public:
    EventRecorder(engine::Engine& engine, host::DesktopHost& host);
    ~EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // Once per frame: a "glow" event when the emission of the level model on show jumps up (the
    // feeding glow) and when it is back where it was.
    void tick();

private:
    engine::Engine& engine_;
    host::DesktopHost& host_;
    int logSink_ = 0;
    int textObserver_ = 0;
    std::map<std::string, float> lastEmission_;  // per material name, at the last frame
    std::map<std::string, float> glowBase_;      // while glowing: what the raised ones were before
};

}  // namespace pibo::player
