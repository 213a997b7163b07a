#pragma once
#include <chrono>
#include <string>

namespace engine {

// Where the time of one tick went: each phase of the tick, and the slowest single piece of work
// in it (a task's step, a timer, a component's update, a host message). The engine fills it only
// while profiling is on, so an ordinary tick pays one branch per phase.
class FrameProfile {
public:
    enum class Phase {
        HostMessages,
        Input,
        Network,  // the HTTP pump, with the tasks and handlers its finished requests wake
        Timers,
        Tasks,
        Tweens,
        Update,
        FixedUpdate,
        LateUpdate,
        EndOfFrame,
        Destroy,
        SceneLoads,
        Count
    };
    using Clock = std::chrono::steady_clock;

    static const char* name(Phase p);

    // Starts a tick: clears the last one's figures.
    void begin();
    // Ends phase `p`: it took the time since the previous mark (or the begin).
    void mark(Phase p);
    // Ends the tick: reads the thread's CPU time, so that a long tick that mostly waited for the
    // processor (another thread or process ran) tells itself apart from one that worked.
    void end();
    // One piece of work that began at `start` and ends now; `label()` names it and is called only
    // when it is the slowest of the tick so far.
    template <class Label>
    void work(Clock::time_point start, Label&& label) {
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        if (s <= slowestSeconds_) return;
        slowestSeconds_ = s;
        slowest_ = label();
        slowestPhase_ = current_;
    }

    double seconds(Phase p) const { return seconds_[static_cast<int>(p)]; }
    double total() const { return total_; }
    // CPU time this thread spent in the tick.
    double cpu() const { return cpu_; }
    const std::string& slowest() const { return slowest_; }
    double slowestSeconds() const { return slowestSeconds_; }
    Phase slowestPhase() const { return slowestPhase_; }
    // The phase that took the longest.
    Phase longestPhase() const;
    // One line: the CPU time, the phases that took at least `minSeconds`, longest first, and the
    // slowest work.
    std::string summary(double minSeconds) const;

private:
    Clock::time_point last_{};
    double seconds_[static_cast<int>(Phase::Count)] = {};
    double total_ = 0;
    double cpuStart_ = 0;
    double cpu_ = 0;
    Phase current_ = Phase::HostMessages;
    std::string slowest_;
    double slowestSeconds_ = 0;
    Phase slowestPhase_ = Phase::HostMessages;
};

}  // namespace engine
