#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

class Component;
class TaskScheduler;
class FrameTask;

// What a suspended task waits for; kept in the task's state so the scheduler knows where it sits.
enum class TaskWait { None, Seconds, NextFrame, EndOfFrame, Until };

struct TaskState {
    uint64_t id = 0;
    std::coroutine_handle<> handle;
    Component* owner = nullptr;  // the owner stops its tasks before it goes away
    TaskScheduler* scheduler = nullptr;
    TaskWait wait = TaskWait::None;
    uint64_t waitSerial = 0;  // bumps on every suspension; stale wait-list entries are skipped
    double wakeTime = 0;
    std::function<bool()> predicate;
    std::weak_ptr<TaskState> self;
    std::weak_ptr<TaskState> awaited;  // a task this one started and waits for: it ends with this one
    bool running = false;
    bool stopped = false;
    bool finished = false;
};

// A handle to a started task; empty handles are allowed and do nothing.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<TaskState> s) : state_(std::move(s)) {}
    // True while the task has neither finished nor been stopped.
    bool isRunning() const;
    bool valid() const { return !state_.expired(); }
    std::shared_ptr<TaskState> state() const { return state_.lock(); }
    explicit operator bool() const { return isRunning(); }

private:
    std::weak_ptr<TaskState> state_;
};

// A frame task: a coroutine stepped by the engine's scheduler on the main thread.
class FrameTask {
public:
    struct promise_type {
        std::shared_ptr<TaskState> state;
        FrameTask get_return_object() { return FrameTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    FrameTask() = default;
    explicit FrameTask(Handle h) : handle_(h) {}
    FrameTask(FrameTask&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    FrameTask& operator=(FrameTask&& o) noexcept;
    FrameTask(const FrameTask&) = delete;
    FrameTask& operator=(const FrameTask&) = delete;
    ~FrameTask();

    Handle release() { return std::exchange(handle_, {}); }
    explicit operator bool() const { return bool(handle_); }

    // Awaiting a task inside another starts it on the same owner and waits until it ends.
    struct Awaiter;
    Awaiter operator co_await() &&;

private:
    Handle handle_;
};

// Where failures inside tasks are reported (the engine points it at the debug log).
void setTaskErrorReporter(std::function<void(const std::string&)> fn);

namespace detail {
// Registers the current suspension of a task with its scheduler.
void suspendTask(TaskState& st, TaskWait wait, double seconds, std::function<bool()> pred);
// Resumes a task now if it still sits in the suspension numbered `serial` (an event it awaits).
void wakeTask(const std::weak_ptr<TaskState>& st, uint64_t serial);
TaskHandle startNested(TaskState& parent, FrameTask task);
}  // namespace detail

// ---- awaitables -------------------------------------------------------------------------

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameTask::Handle h) const {
        detail::suspendTask(*h.promise().state, TaskWait::Seconds, seconds, {});
    }
    void await_resume() const noexcept {}
};

struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameTask::Handle h) const {
        detail::suspendTask(*h.promise().state, TaskWait::NextFrame, 0, {});
    }
    void await_resume() const noexcept {}
};

struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameTask::Handle h) const {
        detail::suspendTask(*h.promise().state, TaskWait::EndOfFrame, 0, {});
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(FrameTask::Handle h) {
        detail::suspendTask(*h.promise().state, TaskWait::Until, 0, std::move(predicate));
    }
    void await_resume() const noexcept {}
};

inline WaitSeconds seconds(double s) { return {s}; }
inline WaitNextFrame nextFrame() { return {}; }
inline WaitEndOfFrame endOfFrame() { return {}; }
inline WaitUntil until(std::function<bool()> pred) { return {std::move(pred)}; }

// Waits for anything that reports completion (an HTTP request, a scene load, an asset load).
template <class T>
requires requires(const T& t) {
    { t.isDone() } -> std::convertible_to<bool>;
}
WaitUntil waitFor(std::shared_ptr<T> op) {
    return until([op = std::move(op)] { return !op || op->isDone(); });
}

// Waits until another task has finished or was stopped.
inline WaitUntil waitTask(TaskHandle h) {
    return until([h] { return !h.isRunning(); });
}

struct FrameTask::Awaiter {
    FrameTask inner;
    TaskHandle started;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(FrameTask::Handle h);
    void await_resume() const noexcept {}
};

inline FrameTask::Awaiter FrameTask::operator co_await() && { return Awaiter{std::move(*this), {}}; }

}  // namespace engine
