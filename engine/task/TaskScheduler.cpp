#include "engine/task/TaskScheduler.h"

#include <utility>

#include "engine/core/Component.h"
#include "engine/core/FrameProfile.h"

namespace engine {

namespace {
// Float time sums drift; a wait that is due within this margin counts as due.
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

// Time stands at 0 with these defaults, so a positive timed wait can't come due until setClock
// supplies a clock.
TaskScheduler::TaskScheduler() : now_([] { return 0.0; }), frame_([] { return uint64_t(0); }) {}

TaskScheduler::~TaskScheduler() = default;

void TaskScheduler::setClock(std::function<double()> now, std::function<uint64_t()> frame) {
    now_ = std::move(now);
    frame_ = std::move(frame);
}

TaskHandle TaskScheduler::start(Component* owner, FrameTask task) {
    auto h = task.release();
    if (!h) return {};
    auto st = std::make_shared<TaskState>();
    st->id = nextId_++;
    st->handle = h;
    st->owner = owner;
    st->scheduler = this;
    st->self = st;
    // The promise owns the state, which keeps it alive even without an owner until the frame is
    // destroyed.
    h.promise().state = st;
    // Adopted before the first resume, because the task may finish inside it and finish releases
    // it from the owner.
    if (owner) owner->adoptTask(st);
    ++live_;
    resume(st);
    return TaskHandle(st);
}

void TaskScheduler::stop(const std::shared_ptr<TaskState>& st) {
    if (!st || st->finished) return;
    st->stopped = true;
    if (st->running) return;  // destroyed when it reaches its next wait
    finish(st);
}

void TaskScheduler::suspend(TaskState& st, TaskWait wait, double seconds, std::function<bool()> pred) {
    st.wait = wait;
    ++st.waitSerial;
    const std::weak_ptr<TaskState>& self = st.self;
    switch (wait) {
    case TaskWait::Seconds: {
        st.wakeTime = now_() + seconds;
        TimedEntry e{st.wakeTime, order_++, st.waitSerial, self};
        if (walkingTimed_)
            timedHeld_.push_back(std::move(e));
        else
            timed_.push(std::move(e));
        break;
    }
    case TaskWait::NextFrame: nextFrame_.push_back({st.waitSerial, self}); break;
    case TaskWait::EndOfFrame: endOfFrame_.push_back({st.waitSerial, self}); break;
    case TaskWait::Until:
        st.predicate = std::move(pred);
        until_.push_back({st.waitSerial, self});
        break;
    case TaskWait::None: break;
    }
}

bool TaskScheduler::stillWaiting(const std::shared_ptr<TaskState>& st, uint64_t serial) {
    // An entry with serial 3 is ignored once the task has suspended again and moved on to 4.
    return st && !st->finished && !st->stopped && !st->running && st->waitSerial == serial;
}

void TaskScheduler::wake(const std::shared_ptr<TaskState>& st, uint64_t serial) {
    if (stillWaiting(st, serial)) resume(st);
}

void TaskScheduler::resume(const std::shared_ptr<TaskState>& st) {
    st->running = true;
    st->wait = TaskWait::None;
    st->predicate = nullptr;
    st->awaited.reset();  // a wait on a child ends only when the child has
    if (profile_) {
        const auto t0 = FrameProfile::Clock::now();
        // The name is taken first: the step may destroy its owner.
        const std::string* owner = st->owner ? &st->owner->typeName() : nullptr;
        st->handle.resume();
        profile_->work(t0, [owner] { return "task of " + (owner ? *owner : std::string("no owner")); });
    } else {
        st->handle.resume();
    }
    st->running = false;
    if (st->stopped || st->handle.done()) finish(st);
}

void TaskScheduler::finish(const std::shared_ptr<TaskState>& st) {
    if (st->finished) return;
    // Set before calling out, so a stop that comes back from releaseTask or a destructor in the
    // frame returns at once.
    st->finished = true;
    st->stopped = true;
    auto h = st->handle;
    st->handle = nullptr;
    --live_;
    auto keep = st;  // the owner may drop its reference below
    if (st->owner) st->owner->releaseTask(st);
    // The task it awaits goes first, so locals unwind innermost first as in a call stack.
    if (auto child = std::exchange(st->awaited, {}).lock()) stop(child);
    if (h) h.destroy();  // locals of the task are destroyed here
}

void TaskScheduler::resumeDue() {
    const double now = now_();
    walkingTimed_ = true;
    // Ten steps of 0.1 sum to 0.9999999999999999; the margin still wakes a one-second wait begun
    // at 0.
    while (!timed_.empty() && timed_.top().wake <= now + kTimeEpsilon) {
        TimedEntry e = timed_.top();
        timed_.pop();
        auto st = e.state.lock();
        if (stillWaiting(st, e.serial)) resume(st);
    }
    walkingTimed_ = false;
    for (auto& e : timedHeld_) timed_.push(std::move(e));
    timedHeld_.clear();

    if (!nextFrame_.empty()) {
        std::vector<ListEntry> walk;
        // Swapped out so that a task waiting for the next frame again during this walk joins the
        // following one and doesn't disturb the iteration.
        walk.swap(nextFrame_);
        for (auto& e : walk) {
            auto st = e.state.lock();
            if (stillWaiting(st, e.serial)) resume(st);
        }
    }

    if (!until_.empty()) {
        std::vector<ListEntry> walk;
        walk.swap(until_);
        for (auto& e : walk) {
            auto st = e.state.lock();
            if (!stillWaiting(st, e.serial)) continue;
            bool ready = true;
            if (st->predicate) ready = st->predicate();
            if (ready) {
                resume(st);
            } else {
                // The task didn't run, so its serial is unchanged and the same entry stays good
                // for the next poll.
                until_.push_back(e);
            }
        }
    }
}

void TaskScheduler::resumeEndOfFrame() {
    if (endOfFrame_.empty()) return;
    std::vector<ListEntry> walk;
    walk.swap(endOfFrame_);
    for (auto& e : walk) {
        auto st = e.state.lock();
        if (stillWaiting(st, e.serial)) resume(st);
    }
}

}  // namespace engine
