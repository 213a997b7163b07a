/*
 * Runs posted jobs in order on one thread that the first post() starts; the destructor raises
 * stop_, wakes the thread and waits for the running job, while jobs still queued are dropped.
 */
#include "host/PluginWorker.h"

namespace pibo::host {

PluginWorker::~PluginWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void PluginWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        jobs_.push_back(std::move(job));
        // Counted under the lock, before run() can take the job, so its decrement comes later.
        ++pending_;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    cv_.notify_one();
}

void PluginWorker::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (...) {
            // A plug-in's failure stays inside the plug-in.
        }
        --pending_;
    }
}

}  // namespace pibo::host
