#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/task/FrameTask.h"
#include "engine/task/TimerQueue.h"

namespace engine {

class GameObject;
class FieldBinder;

// A behaviour attached to a scene object. Hooks are called by the engine in a fixed order:
// awake, onEnable, start (before the first update), update, fixedUpdate, onDisable, onDestroy.
class Component : public std::enable_shared_from_this<Component> {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject* gameObject() const { return gameObject_; }
    // The name under which the component type is registered ("" for unregistered types).
    const std::string& typeName() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool isDestroyed() const { return destroyed_; }

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void onTriggerEnter(Component* /*other*/) {}
    virtual void onTriggerExit(Component* /*other*/) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    // Serialized fields, read from authored data and written when the object is cloned.
    virtual void serialize(FieldBinder& /*b*/) {}

    // Frame tasks owned by this component.
    TaskHandle startTask(FrameTask task);
    void stopTask(const TaskHandle& h);
    void stopAllTasks();
    size_t runningTaskCount() const { return tasks_.size(); }

    // Named timers: re-arming a name replaces its pending shot.
    void invoke(const std::string& name, double delay, std::function<void()> fn);
    void invokeRepeating(const std::string& name, double delay, double rate, std::function<void()> fn);
    void cancelInvoke(const std::string& name);
    void cancelInvoke();
    bool isInvoking(const std::string& name) const;

    std::weak_ptr<Component> weak() { return weak_from_this(); }

    // Engine internals.
    void adoptTask(const std::shared_ptr<TaskState>& st);
    void releaseTask(const std::shared_ptr<TaskState>& st);
    void timerFired(const std::shared_ptr<TimerEntry>& e);
    // Awake on first activation, then onEnable when enabled; the object must be active.
    void activate();

private:
    friend class GameObject;
    friend class Engine;
    friend void destroy(Component* c);

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onEnable ran and onDisable has not
    bool destroyed_ = false;
    bool pendingDestroy_ = false;
    mutable const std::string* typeName_ = nullptr;
    std::vector<std::shared_ptr<TaskState>> tasks_;
    std::map<std::string, std::shared_ptr<TimerEntry>> timers_;
    size_t updateSlot_ = SIZE_MAX;
};

// Deferred destruction at the end of the tick (defined with the engine).
void destroy(Component* c);
class GameObject;
void destroy(GameObject* obj);

// True when the weakly held component still lives and has not been destroyed.
template <class T>
T* alive(const std::weak_ptr<T>& w) {
    auto p = w.lock();
    if (!p || p->isDestroyed()) return nullptr;
    return p.get();
}

}  // namespace engine
