#pragma once
#include <functional>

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

private:
    engine::Engine& engine_;
    host::DesktopHost& host_;
    int logSink_ = 0;
    int textObserver_ = 0;
};

}  // namespace pibo::player
