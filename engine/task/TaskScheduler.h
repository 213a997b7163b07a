#pragma once
#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

#include "engine/task/FrameTask.h"

namespace engine {

class FrameProfile;

// Steps frame tasks once per tick. Timed waits sit in a heap, so a waiting task costs nothing
// until it is due; lists changed during a walk take effect after the walk.
class TaskScheduler {
public:
    TaskScheduler();
    ~TaskScheduler();

    // The clock and frame counter the scheduler reads.
    void setClock(std::function<double()> now, std::function<uint64_t()> frame);

    // Runs the body at once up to its first wait. The task belongs to `owner`.
    TaskHandle start(Component* owner, FrameTask task);
    // Stops a task: never resumed again; a running task is destroyed at its next wait.
    void stop(const std::shared_ptr<TaskState>& st);

    // Tick phases.
    void resumeDue();
    void resumeEndOfFrame();

    size_t liveCount() const { return live_; }
    // While set, every step of a task is timed into it, named by the task's owner.
    void setProfile(FrameProfile* profile) { profile_ = profile; }

    // Used by the awaitables.
    void suspend(TaskState& st, TaskWait wait, double seconds, std::function<bool()> pred);
    // Resumes `st` now when it is still in the suspension numbered `serial`.
    void wake(const std::shared_ptr<TaskState>& st, uint64_t serial);

private:
    struct TimedEntry {
        double wake;
        uint64_t order;
        uint64_t serial;
        std::weak_ptr<TaskState> state;
        bool operator>(const TimedEntry& o) const { return wake != o.wake ? wake > o.wake : order > o.order; }
    };
    struct ListEntry {
        uint64_t serial;
        std::weak_ptr<TaskState> state;
    };

    void resume(const std::shared_ptr<TaskState>& st);
    void finish(const std::shared_ptr<TaskState>& st);
    static bool stillWaiting(const std::shared_ptr<TaskState>& st, uint64_t serial);

    std::function<double()> now_;
    std::function<uint64_t()> frame_;
    uint64_t nextId_ = 1;
    uint64_t order_ = 0;
    size_t live_ = 0;
    FrameProfile* profile_ = nullptr;
    std::priority_queue<TimedEntry, std::vector<TimedEntry>, std::greater<TimedEntry>> timed_;
    std::vector<TimedEntry> timedHeld_;  // suspended during this tick's walk: due next tick at the earliest
    bool walkingTimed_ = false;
    std::vector<ListEntry> nextFrame_;
    std::vector<ListEntry> endOfFrame_;
    std::vector<ListEntry> until_;
};

}  // namespace engine
