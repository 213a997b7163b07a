#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/host/HostBridge.h"
#include "engine/log/MemoryLogSink.h"
#include "engine/net/HttpTransport.h"
#include "engine/support/TempDir.h"
#include "engine/ui/Text.h"
#include "tests/support/PinnedDay.h"
#include "tests/support/RecordingHost.h"

namespace pibo::test {

inline std::string sourceConfig() { return std::string(PIBO_SOURCE_DIR) + "/config"; }

// The app as a test starts it: an engine on a configuration folder with its data in a scratch
// folder, the device clock pinned, the recording host installed and the debug log kept. A new
// engine is a fresh app.
struct TestAppOptions {
    std::string configDir = sourceConfig();
    bool dataDir = true;                                                // false: the settings store in memory
    std::function<std::unique_ptr<engine::HttpTransport>()> transport;  // null: the network
};

class TestApp {
public:
    using Options = TestAppOptions;

    TempDir dir;
    std::unique_ptr<engine::Engine> eng;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::unique_ptr<engine::MemoryLogSink> logs;  // the lines since the engine was made

    // Any engine before goes first, so the new one starts from nothing.
    engine::Engine& startEngine(Options o = {}) {
        eng.reset();
        engine::Engine::Options eo;
        eo.configDir = o.configDir;
        if (o.dataDir) eo.dataDir = dir.file("data");
        eo.httpTransport = std::move(o.transport);
        eng = std::make_unique<engine::Engine>(eo);
        eng->device().setLocalClock([e = eng.get()] { return pinnedLocalTime(e->time()); });
        if (host) eng->host().install(host);
        logs = std::make_unique<engine::MemoryLogSink>();
        return *eng;
    }
    // On a configuration folder the test wrote itself; `keepData` false: the settings in memory.
    engine::Engine& startEngine(const std::string& configDir, bool keepData) {
        Options o;
        o.configDir = configDir;
        o.dataDir = keepData;
        return startEngine(std::move(o));
    }

    // The object at `path` in the loaded scenes, and its component of type C (null when either
    // is missing).
    engine::GameObject* find(const std::string& path) { return eng->scenes().find(path); }
    template <class C>
    C* componentAt(const std::string& path) {
        engine::GameObject* o = find(path);
        return o ? o->getComponent<C>() : nullptr;
    }
    // The text shown at `path`, or "<none>" when there is no text there.
    std::string text(const std::string& path) {
        auto* t = componentAt<engine::Text>(path);
        return t ? t->text() : "<none>";
    }
};

}  // namespace pibo::test
