#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pibo::host {

// The thread on which the host's plug-ins do their slow work (network, synthesis), as the
// Android plug-ins do off the app's main thread. Jobs run one after the other in order.
class PluginWorker {
public:
    PluginWorker() = default;
    ~PluginWorker();
    PluginWorker(const PluginWorker&) = delete;
    PluginWorker& operator=(const PluginWorker&) = delete;

    void post(std::function<void()> job);
    // Jobs queued or running.
    int pending() const { return pending_.load(); }
    // Set once the worker is shutting down; long jobs check it to give up early.
    bool stopping() const { return stop_.load(); }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::atomic<int> pending_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace pibo::host
