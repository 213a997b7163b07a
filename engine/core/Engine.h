#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FrameProfile.h"
#include "engine/core/SlotStore.h"
#include "engine/net/HttpLimits.h"
#include "engine/task/TaskScheduler.h"
#include "engine/task/TimerQueue.h"

namespace engine {

// The facilities are only named here; a file includes the headers of those it uses.
class Component;
class Device;
class EventLog;
class GameObject;
class HostBridge;
class HttpClient;
class HttpTransport;
class InputSystem;
class Physics;
class Resources;
class SceneManager;
class SettingsStore;
struct HostMessage;

// The points of a tick at which facilities do their work, in order.
enum class TickPhase {
    Input,       // queued host messages and input
    Network,     // HTTP pump
    Tweens,      // after timers and tasks
    LateUpdate,  // after component updates, before end-of-frame waits
    Count
};

// Owns the clock, the scenes, tasks, timers and the facilities, and runs the tick.
// One engine is current at a time; components reach it through Engine::current().
class Engine {
public:
    struct Options {
        std::string configDir = PIBO_CONFIG_DIR;
        // The app's persistent data directory; the settings store lives in it. Empty: in memory.
        std::string dataDir;
        // Null: the real network.
        std::function<std::unique_ptr<HttpTransport>()> httpTransport;
        // Deadlines and reply caps of every request.
        HttpLimits httpLimits;
        double fixedStep = 0.02;
    };
    Engine();
    explicit Engine(Options opts);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static Engine* currentOrNull();

    double time() const { return time_; }
    double deltaTime() const { return dt_; }
    uint64_t frameCount() const { return frame_; }

    // One frame of `dt` seconds.
    void tick(double dt);
    // Virtual-clock helpers: fixed steps of `step` seconds.
    void runFor(double seconds, double step = 1.0 / 60);
    // Ticks until `pred` holds or `limitSeconds` of clock time have passed; returns pred's last value.
    bool runUntil(const std::function<bool()>& pred, double limitSeconds, double step = 1.0 / 60);

    SceneManager& scenes() { return *scenes_; }
    Resources& resources() { return *resources_; }
    TaskScheduler& tasks() { return tasks_; }
    TimerQueue& timers() { return timers_; }
    const Options& options() const { return opts_; }
    HttpClient& http() { return *http_; }
    SettingsStore& settings() { return *settings_; }
    Device& device() { return *device_; }
    HostBridge& host() { return *host_; }
    EventLog& events() { return *events_; }
    InputSystem& input() { return *input_; }
    Physics& physics() { return *physics_; }
    // What lives once per engine above the engine layer: a new engine starts with none of it.
    SlotStore& slots() { return slots_; }

    // Times every tick's phases and its slowest piece of work; the last tick's figures stay
    // readable until the next tick. Off by default: a tick then only tests the flag.
    void setProfiling(bool on);
    // The last tick's figures, null while profiling is off.
    const FrameProfile* lastFrame() const { return profiling_ ? &profile_ : nullptr; }

    // Facilities hook into the tick at their phase; hooks added during a tick run from the next one.
    int addTickHook(TickPhase phase, std::function<void(double dt)> fn);
    void removeTickHook(int id);

    // Observer for the event log: an object's own active flag changed.
    std::function<void(GameObject&, bool active)> onActiveChanged;

    // Component bookkeeping (called by components and objects).
    void registerEnabled(Component* c);
    void unregisterEnabled(Component* c);
    void scheduleDestroy(std::shared_ptr<GameObject> obj);
    void scheduleDestroy(std::shared_ptr<Component> c);
    size_t enabledComponentCount() const;

private:
    void runHooks(TickPhase p);
    void deliverHostMessage(const HostMessage& m);
    void updateComponents();
    void fixedUpdateComponents();
    void destroyPending();

    Options opts_;
    double time_ = 0;
    double dt_ = 0;
    double fixedAccum_ = 0;
    uint64_t frame_ = 0;
    Engine* previous_ = nullptr;
    TaskScheduler tasks_;
    TimerQueue timers_;
    std::unique_ptr<HostBridge> host_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<EventLog> events_;
    std::unique_ptr<InputSystem> input_;
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<Resources> resources_;
    SlotStore slots_;
    FrameProfile profile_;
    bool profiling_ = false;

    struct Hook {
        int id;
        std::function<void(double)> fn;
    };
    std::vector<Hook> hooks_[static_cast<int>(TickPhase::Count)];
    int nextHook_ = 1;

    std::vector<Component*> enabled_;       // slots may be null while a walk runs
    std::vector<Component*> enabledAdded_;  // enabled during a walk: join after it
    std::vector<Component*> toStart_;
    bool walking_ = false;
    size_t holes_ = 0;
    std::vector<std::shared_ptr<GameObject>> destroyObjects_;
    std::vector<std::shared_ptr<Component>> destroyComponents_;
};

}  // namespace engine
