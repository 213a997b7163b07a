/*
 * Runs the frame: tick() takes host messages, input and network first, then moves the clock and
 * runs timers, tasks, component updates, fixed steps, late hooks, destruction and scene loads in
 * that order. Components join the update list through registerEnabled() and leave through
 * unregisterEnabled(), even from inside a hook, so the list is never shifted during a walk but
 * gets holes and a waiting list that are settled afterwards. Destruction is queued in the same
 * spirit and done near the end of the tick.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/host/HostBridge.h"
#include "engine/input/InputSystem.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/physics/Physics.h"
#include "engine/store/SettingsStore.h"

namespace engine {

namespace {
// Engines nest like a stack: each one remembers the engine before it and restores it on
// destruction, so they must go in the reverse order of their creation.
Engine* g_current = nullptr;
// At most this many physics steps per tick, so one long frame does not stall the loop.
constexpr int kMaxFixedSteps = 8;

// Calls a component's hook; while profiling, timed as one piece of work named by its type.
inline void callHook(FrameProfile* prof, Component* c, void (Component::*hook)(), const char* suffix) {
    if (!prof) return (c->*hook)();
    const std::string* type = &c->typeName();  // taken first: the hook may destroy the component
    const auto t0 = FrameProfile::Clock::now();
    (c->*hook)();
    // The type pointer leads to the registry's string, not into the component, so it still holds
    // if the hook removed its owner.
    prof->work(t0, [type, suffix] { return *type + suffix; });
}
}  // namespace

Engine::Engine() : Engine(Options{}) {}

Engine::Engine(Options opts) : opts_(std::move(opts)), host_(std::make_unique<HostBridge>()) {
    previous_ = g_current;
    // Set before the facilities are made, so Engine::current() already answers while they are
    // built.
    g_current = this;
    tasks_.setClock([this] { return time_; }, [this] { return frame_; });
    timers_.setClock([this] { return time_; });
    http_ = opts_.httpTransport ? std::make_unique<HttpClient>(opts_.httpTransport()) : std::make_unique<HttpClient>();
    http_->setLimits(opts_.httpLimits);
    if (!opts_.dataDir.empty()) {
        std::error_code ec;
        // With an error_code a directory that cannot be made does not throw, and construction goes
        // on.
        std::filesystem::create_directories(opts_.dataDir, ec);
    }
    device_ = std::make_unique<Device>(opts_.dataDir);
    events_ = std::make_unique<EventLog>([this] { return time_; });
    input_ = std::make_unique<InputSystem>([this] { return device_->screenDpi(); });
    physics_ = std::make_unique<Physics>();
    settings_ = std::make_unique<SettingsStore>(opts_.dataDir.empty() ? std::string() : opts_.dataDir + "/settings.db");
    scenes_ = std::make_unique<SceneManager>(opts_.configDir);
    resources_ = std::make_unique<Resources>(opts_.configDir);
    setTaskErrorReporter([](const std::string& m) { Log::error(m); });
}

Engine::~Engine() {
    // Objects go first: their hooks may still reach the engine's facilities.
    scenes_.reset();
    input_.reset();
    // These queues may hold the last references to objects and components marked since the last
    // destroy pass; they are released while the facilities still exist.
    destroyObjects_.clear();
    destroyComponents_.clear();
    // After the objects, which may still reach them; before the facilities they may use.
    slots_.clear();
    http_->abortAll();
    // Restored last, so the teardown above still finds this engine. A component that outlives it
    // sees another engine or none, which is why its destructor compares schedulers before stopping
    // a task.
    g_current = previous_;
}

Engine& Engine::current() {
    if (!g_current) {
        std::cerr << "no engine is running\n";
        std::abort();
    }
    return *g_current;
}

Engine* Engine::currentOrNull() { return g_current; }

int Engine::addTickHook(TickPhase phase, std::function<void(double)> fn) {
    int id = nextHook_++;
    hooks_[static_cast<int>(phase)].push_back({id, std::move(fn)});
    return id;
}

void Engine::removeTickHook(int id) {
    // The entry is only emptied, as a hook may remove another during runHooks(); positions stay
    // put and runHooks() drops the empty ones after its walk.
    for (auto& list : hooks_)
        for (auto& h : list)
            if (h.id == id) h.fn = nullptr;
}

void Engine::runHooks(TickPhase p) {
    auto& list = hooks_[static_cast<int>(p)];
    const size_t n = list.size();  // hooks added now start next tick
    for (size_t i = 0; i < n; ++i)
        if (list[i].fn) list[i].fn(dt_);
    list.erase(std::remove_if(list.begin(), list.end(), [](const Hook& h) { return !h.fn; }), list.end());
}

void Engine::setProfiling(bool on) {
    profiling_ = on;
    tasks_.setProfile(on ? &profile_ : nullptr);
    timers_.setProfile(on ? &profile_ : nullptr);
}

void Engine::tick(double dt) {
    using Phase = FrameProfile::Phase;
    // Read once per tick, so begin(), the marks and end() stay paired even if a hook switches
    // profiling midway.
    FrameProfile* prof = profiling_ ? &profile_ : nullptr;
    if (prof) prof->begin();
    ++frame_;
    dt_ = dt;
    scenes_->setTicking(true);
    host_->drain([this, prof](const HostMessage& m) {
        if (!prof) return deliverHostMessage(m);
        const auto t0 = FrameProfile::Clock::now();
        deliverHostMessage(m);
        prof->work(t0, [&] { return "host message " + m.receiver + "." + m.method; });
    });
    if (prof) prof->mark(Phase::HostMessages);
    input_->deliver(time_);
    runHooks(TickPhase::Input);
    if (prof) prof->mark(Phase::Input);
    http_->pump();
    runHooks(TickPhase::Network);
    if (prof) prof->mark(Phase::Network);
    // Everything above ran at the previous frame's time, though with the new frame number and dt;
    // timers and all later work see the new time.
    time_ += dt;
    timers_.fireDue();
    if (prof) prof->mark(Phase::Timers);
    tasks_.resumeDue();
    if (prof) prof->mark(Phase::Tasks);
    runHooks(TickPhase::Tweens);
    if (prof) prof->mark(Phase::Tweens);
    updateComponents();
    if (prof) prof->mark(Phase::Update);
    fixedAccum_ += dt;
    int steps = 0;
    // Whole fixed steps are taken from the saved-up time and the rest is carried over. With ticks
    // of 1/60 s and a step of 0.02, the first tick reaches 0.0167 and takes no step, the second
    // reaches 0.0333, takes one and keeps 0.0133; six ticks give five steps. The 1e-9 keeps
    // rounding from losing a step that is due exactly.
    while (fixedAccum_ + 1e-9 >= opts_.fixedStep && steps < kMaxFixedSteps) {
        fixedAccum_ -= opts_.fixedStep;
        ++steps;
        fixedUpdateComponents();
        physics_->step();
    }
    // At the cap the backlog is dropped, not carried over: a tick of 1 s runs 8 steps, or 0.16 s,
    // and the other 0.84 s is never simulated.
    if (steps == kMaxFixedSteps) fixedAccum_ = 0;
    if (prof) prof->mark(Phase::FixedUpdate);
    runHooks(TickPhase::LateUpdate);
    if (prof) prof->mark(Phase::LateUpdate);
    tasks_.resumeEndOfFrame();
    if (prof) prof->mark(Phase::EndOfFrame);
    destroyPending();
    if (prof) prof->mark(Phase::Destroy);
    scenes_->setTicking(false);
    // Loads advance only here, after the update walks and the destroy pass are over.
    scenes_->advanceLoads();
    if (prof) {
        prof->mark(Phase::SceneLoads);
        prof->end();
    }
}

void Engine::runFor(double seconds, double step) {
    // The last tick is cut to the time left: 0.04 s in steps of 1/60 gives two full ticks and one
    // of about 0.0067 s.
    double end = time_ + seconds;
    while (time_ + 1e-9 < end) tick(std::min(step, end - time_));
}

bool Engine::runUntil(const std::function<bool()>& pred, double limitSeconds, double step) {
    double end = time_ + limitSeconds;
    while (!pred()) {
        // The predicate is asked before the first tick, so one that already holds costs no time.
        // Ticks are not cut short here, so the clock may pass the limit by less than one step.
        if (time_ + 1e-9 >= end) return pred();
        tick(step);
    }
    return true;
}

// A host message goes to the method of that name on the components of the active object named
// by the receiver, as the host's messaging does.
void Engine::deliverHostMessage(const HostMessage& m) {
    bool handled = false;
    if (GameObject* target = scenes_->findByName(m.receiver, false)) {
        // A copy, so a handler that adds or removes components does not disturb this loop.
        auto comps = target->components();
        for (auto& c : comps) {
            if (c->isDestroyed()) continue;
            // The key is type and method, such as "UIManager.open". The |= does not short-circuit,
            // so a component is still offered the message after an earlier one has handled it.
            handled |= HandlerRegistry::instance().call(*c, c->typeName() + "." + m.method, m.payload);
        }
    }
    // Recorded after delivery: a token in the payload has been registered as a secret by then.
    events_->record("host_message",
                    {{"receiver", m.receiver}, {"method", m.method}, {"payload", m.payload}, {"handled", handled}});
    if (!handled) Log::warning("host message not handled: ", m.receiver, ".", m.method);
}

void Engine::registerEnabled(Component* c) {
    if (walking_) {
        enabledAdded_.push_back(c);
        // SIZE_MAX - 1 marks a component waiting in enabledAdded_, and SIZE_MAX one in neither
        // list; unregisterEnabled() relies on the difference.
        c->updateSlot_ = SIZE_MAX - 1;  // joins after the walk
    } else {
        c->updateSlot_ = enabled_.size();
        enabled_.push_back(c);
    }
    if (!c->started_) toStart_.push_back(c);
}

void Engine::unregisterEnabled(Component* c) {
    if (c->updateSlot_ == SIZE_MAX - 1) {
        enabledAdded_.erase(std::remove(enabledAdded_.begin(), enabledAdded_.end(), c), enabledAdded_.end());
    } else if (c->updateSlot_ < enabled_.size() && enabled_[c->updateSlot_] == c) {
        // Leaving a hole keeps the updateSlot_ of all the others valid and lets a running walk go
        // on.
        enabled_[c->updateSlot_] = nullptr;
        ++holes_;
    }
    c->updateSlot_ = SIZE_MAX;
    toStart_.erase(std::remove(toStart_.begin(), toStart_.end(), c), toStart_.end());
}

// With 5 slots, 2 of them holes, and 1 component waiting, the count is 4.
size_t Engine::enabledComponentCount() const { return enabled_.size() - holes_ + enabledAdded_.size(); }

void Engine::updateComponents() {
    walking_ = true;
    if (!toStart_.empty()) {
        std::vector<Component*> starting;
        // Swapped out so that components enabled by a start() hook queue up for the next update
        // instead of growing the list being walked.
        starting.swap(toStart_);
        for (size_t i = 0; i < starting.size(); ++i) {
            Component* c = starting[i];
            // An earlier start() may have disabled or destroyed this one, and unregisterEnabled()
            // does not reach the local list. If it was disabled and enabled again it is also
            // queued anew, and started_ keeps the second entry from starting it twice.
            if (c->started_ || c->pendingDestroy_ || !c->enabledCalled_) continue;
            c->started_ = true;
            callHook(profiling_ ? &profile_ : nullptr, c, &Component::start, ".start");
        }
    }
    for (size_t i = 0; i < enabled_.size(); ++i) {
        Component* c = enabled_[i];
        if (c && c->started_ && !c->pendingDestroy_)
            callHook(profiling_ ? &profile_ : nullptr, c, &Component::update, ".update");
    }
    walking_ = false;
    if (holes_) {
        // Closes the holes in place, keeping the order: A, hole, C becomes A, C, and C's slot
        // changes from 2 to 1.
        size_t w = 0;
        for (size_t r = 0; r < enabled_.size(); ++r)
            if (enabled_[r]) {
                enabled_[r]->updateSlot_ = w;
                enabled_[w++] = enabled_[r];
            }
        enabled_.resize(w);
        holes_ = 0;
    }
    // Joined after the compaction, so the slot given here is final.
    for (auto* c : enabledAdded_) {
        c->updateSlot_ = enabled_.size();
        enabled_.push_back(c);
    }
    enabledAdded_.clear();
}

void Engine::fixedUpdateComponents() {
    walking_ = true;
    for (size_t i = 0; i < enabled_.size(); ++i) {
        Component* c = enabled_[i];
        if (c && c->started_ && !c->pendingDestroy_) c->fixedUpdate();
    }
    // Holes and additions from this walk are left for the next updateComponents() to settle.
    walking_ = false;
}

void Engine::scheduleDestroy(std::shared_ptr<GameObject> obj) { destroyObjects_.push_back(std::move(obj)); }

void Engine::scheduleDestroy(std::shared_ptr<Component> c) { destroyComponents_.push_back(std::move(c)); }

void Engine::destroyPending() {
    // Destroy hooks may mark more objects; they go in the same pass.
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        auto objs = std::move(destroyObjects_);
        // A moved-from vector has no guaranteed content; clearing it makes it a proper empty queue
        // for marks made by the hooks below.
        destroyObjects_.clear();
        for (auto& o : objs) o->destroyNow();
        auto comps = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (auto& c : comps) {
            if (c->destroyed_) continue;
            if (c->enabledCalled_) {
                // Lowered before onDisable(), so a hook that calls setEnabled(false) does not set
                // off a second one.
                c->enabledCalled_ = false;
                unregisterEnabled(c.get());
                c->onDisable();
            }
            c->stopAllTasks();
            c->cancelInvoke();
            // A component that never woke gets no onDestroy().
            if (c->awoken_) c->onDestroy();
            // Set after the hook, so alive() still yields the component while its onDestroy()
            // runs.
            c->destroyed_ = true;
            if (auto* go = c->gameObject_) {
                auto& v = go->components_;
                v.erase(std::remove(v.begin(), v.end(), c), v.end());
            }
        }
    }
}

void destroy(GameObject* obj) {
    if (obj) obj->destroy();
}

void destroy(Component* c) {
    // The pending mark keeps a component from being queued twice.
    if (!c || c->isDestroyed() || c->pendingDestroy_) return;
    c->pendingDestroy_ = true;
    c->stopAllTasks();
    // The component must be owned by a shared_ptr, or shared_from_this() throws.
    Engine::current().scheduleDestroy(c->shared_from_this());
}

}  // namespace engine
