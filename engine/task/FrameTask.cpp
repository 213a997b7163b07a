#include "engine/task/FrameTask.h"

#include <exception>
#include <string>

#include "engine/task/TaskScheduler.h"

namespace engine {

namespace {
std::function<void(const std::string&)>& errorReporter() {
    static std::function<void(const std::string&)> fn;
    return fn;
}
}  // namespace

void setTaskErrorReporter(std::function<void(const std::string&)> fn) { errorReporter() = std::move(fn); }

bool TaskHandle::isRunning() const {
    auto s = state_.lock();
    return s && !s->finished && !s->stopped;
}

void FrameTask::promise_type::unhandled_exception() {
    // A failing task ends quietly; the failure is reported, never thrown across the loop.
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {}
    if (errorReporter()) errorReporter()("frame task failed: " + what);
}

FrameTask& FrameTask::operator=(FrameTask&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(o.handle_, {});
    }
    return *this;
}

FrameTask::~FrameTask() {
    // A task that was never started is simply dropped.
    if (handle_) handle_.destroy();
}

bool FrameTask::Awaiter::await_suspend(FrameTask::Handle h) {
    TaskState& parent = *h.promise().state;
    started = detail::startNested(parent, std::move(inner));
    if (!started.isRunning()) return false;  // it finished at once: go on without a frame's delay
    parent.awaited = started.state();
    detail::suspendTask(parent, TaskWait::Until, 0, [child = started] { return !child.isRunning(); });
    return true;
}

namespace detail {

void suspendTask(TaskState& st, TaskWait wait, double seconds, std::function<bool()> pred) {
    st.scheduler->suspend(st, wait, seconds, std::move(pred));
}

void wakeTask(const std::weak_ptr<TaskState>& st, uint64_t serial) {
    if (auto s = st.lock(); s && s->scheduler) s->scheduler->wake(s, serial);
}

TaskHandle startNested(TaskState& parent, FrameTask task) {
    return parent.scheduler->start(parent.owner, std::move(task));
}

}  // namespace detail
}  // namespace engine
