/*
 * Splits a tick into phases by taking the wall-clock time between successive marks, and sets that
 * against the CPU time the thread used. A tick runs begin, then mark as each phase finishes, then
 * end; summary turns the collected figures into one line of text. The CPU readings come from a
 * per-thread clock, so begin and end must run on the same thread.
 */
#include "engine/core/FrameProfile.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace engine {

namespace {
constexpr int kPhases = static_cast<int>(FrameProfile::Phase::Count);

double threadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string ms(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f ms", s * 1e3);
    return buf;
}
}  // namespace

const char* FrameProfile::name(Phase p) {
    // Indexed by the enum value, so the strings must keep the order of Phase.
    static const char* const names[kPhases] = {"host messages", "input",        "network", "timers",
                                               "tasks",         "tweens",       "update",  "fixed update",
                                               "late update",   "end of frame", "destroy", "scene loads"};
    const int i = static_cast<int>(p);
    return i >= 0 && i < kPhases ? names[i] : "?";
}

void FrameProfile::begin() {
    std::fill(std::begin(seconds_), std::end(seconds_), 0.0);
    total_ = 0;
    current_ = Phase::HostMessages;
    slowest_.clear();
    slowestSeconds_ = 0;
    slowestPhase_ = Phase::HostMessages;
    cpu_ = 0;
    cpuStart_ = threadCpu();
    last_ = Clock::now();
}

void FrameProfile::end() { cpu_ = threadCpu() - cpuStart_; }

void FrameProfile::mark(Phase p) {
    const auto now = Clock::now();
    const double s = std::chrono::duration<double>(now - last_).count();
    // Added rather than assigned, so a phase marked several times in one tick sums its parts. A
    // phase that is not marked leaves its time to the next one that is.
    seconds_[static_cast<int>(p)] += s;
    total_ += s;
    last_ = now;
    // Work noted from here on falls in the phase after `p`.
    current_ = static_cast<int>(p) + 1 < kPhases ? static_cast<Phase>(static_cast<int>(p) + 1) : p;
}

FrameProfile::Phase FrameProfile::longestPhase() const {
    // On a tie the earlier phase wins, so an all-zero tick gives HostMessages.
    return static_cast<Phase>(std::max_element(std::begin(seconds_), std::end(seconds_)) - std::begin(seconds_));
}

std::string FrameProfile::summary(double minSeconds) const {
    std::vector<int> order;
    for (int i = 0; i < kPhases; ++i)
        if (seconds_[i] >= minSeconds) order.push_back(i);
    std::sort(order.begin(), order.end(), [this](int a, int b) { return seconds_[a] > seconds_[b]; });
    std::string out = "cpu " + ms(cpu_);
    for (int i : order) {
        out += ", ";
        out += name(static_cast<Phase>(i));
        out += ' ';
        out += ms(seconds_[i]);
    }
    if (!slowest_.empty()) {
        out += "; slowest: " + slowest_ + " " + ms(slowestSeconds_) + " in " + name(slowestPhase_);
    }
    return out;
}

}  // namespace engine
