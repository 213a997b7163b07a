/*
 * Carries one component through its life on an object: changes of activity become awake, onEnable
 * and onDisable calls, each guarded by a flag so that it does not run twice. The component also
 * holds its share of two engine services, the frame tasks in tasks_ and the named timers in
 * timers_, so both can be stopped with it. Destruction itself is carried out by the engine's
 * destroy pass, which uses the same flags.
 */
#include "engine/core/Component.h"
#include "engine/log/Log.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace engine {

Component::~Component() {
    for (auto& [name, t] : timers_) t->cancelled = true;
    // Tasks still held here belong to a scheduler that may already be gone with its engine.
    for (auto& st : tasks_) {
        // Cleared before the stop, so the task no longer points at a component being torn down
        // while this loop walks tasks_.
        st->owner = nullptr;
        if (auto* e = Engine::currentOrNull(); e && st->scheduler == &e->tasks()) e->tasks().stop(st);
    }
}

const std::string& Component::typeName() const {
    // Only the pointer is kept, so the registry's string must stay in place for as long as the
    // component uses it.
    if (!typeName_) typeName_ = &ComponentRegistry::instance().nameOf(*this);
    return *typeName_;
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::activate() {
    // An object already marked for destruction (a second copy of a singleton, say) does not
    // start up: no hooks, so nothing it holds plays or runs for the rest of the tick.
    if (destroyed_ || pendingDestroy_ || !gameObject_ || !gameObject_->activeInHierarchy()) return;
    if (!awoken_) {
        // Set before the hook: if awake() leads back into activate(), it does not run a second
        // time.
        awoken_ = true;
        awake();  // may deactivate the object or destroy this component
    }
    if (enabled_ && !enabledCalled_ && !destroyed_ && gameObject_->activeInHierarchy()) {
        // Flag and registration come before the hook, so an onEnable() that disables the component
        // finds both in place and setEnabled() can undo them.
        enabledCalled_ = true;
        Engine::current().registerEnabled(this);
        onEnable();
    }
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // On an inactive object only the flag changes; activate() reads it when the object comes up.
    if (!gameObject_ || !gameObject_->activeInHierarchy() || destroyed_) return;
    if (on) {
        activate();
    } else if (enabledCalled_) {
        enabledCalled_ = false;
        Engine::current().unregisterEnabled(this);
        onDisable();
    }
}

TaskHandle Component::startTask(FrameTask task) {
    if (destroyed_ || pendingDestroy_ || !gameObject_ || !gameObject_->activeInHierarchy()) {
        Log::warning("task not started: object ", gameObject_ ? gameObject_->name() : std::string("?"), " is inactive");
        return {};
    }
    return Engine::current().tasks().start(this, std::move(task));
}

void Component::stopTask(const TaskHandle& h) {
    auto st = h.state();
    // A handle to another component's task is ignored.
    if (st && st->owner == this) st->scheduler->stop(st);
}

void Component::stopAllTasks() {
    if (tasks_.empty()) return;
    auto copy = tasks_;  // stopping releases entries of tasks_
    for (auto& st : copy) st->scheduler->stop(st);
}

void Component::adoptTask(const std::shared_ptr<TaskState>& st) { tasks_.push_back(st); }

void Component::releaseTask(const std::shared_ptr<TaskState>& st) {
    auto it = std::find(tasks_.begin(), tasks_.end(), st);
    if (it != tasks_.end()) {
        // The order of tasks_ carries no meaning, so the last entry fills the gap and nothing has
        // to shift.
        std::iter_swap(it, tasks_.end() - 1);
        tasks_.pop_back();
    }
}

void Component::invoke(const std::string& name, double delay, std::function<void()> fn) {
    invokeRepeating(name, delay, 0, std::move(fn));
}

void Component::invokeRepeating(const std::string& name, double delay, double rate, std::function<void()> fn) {
    if (destroyed_ || pendingDestroy_) return;
    auto& slot = timers_[name];
    if (slot) slot->cancelled = true;  // re-arming replaces the pending shot
    slot = Engine::current().timers().arm(this, name, delay, rate, std::move(fn));
}

void Component::cancelInvoke(const std::string& name) {
    auto it = timers_.find(name);
    if (it == timers_.end()) return;
    // Cancelled first, since after the erase this component can no longer reach the entry.
    it->second->cancelled = true;
    timers_.erase(it);
}

void Component::cancelInvoke() {
    for (auto& [n, t] : timers_) t->cancelled = true;
    timers_.clear();
}

bool Component::isInvoking(const std::string& name) const {
    auto it = timers_.find(name);
    return it != timers_.end() && !it->second->cancelled;
}

void Component::timerFired(const std::shared_ptr<TimerEntry>& e) {
    auto it = timers_.find(e->name);
    // The name may have been re-armed since e was set up; the slot then holds a newer entry, which
    // must stay.
    if (it != timers_.end() && it->second == e) timers_.erase(it);
}

}  // namespace engine
