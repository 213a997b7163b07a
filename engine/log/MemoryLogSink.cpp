/*
 * Collects log lines in memory through a sink registered for the object's lifetime. The lines and
 * their mutex sit in a shared state that both the object and the sink own, so logging threads and
 * readers can meet there. Lines arrive already masked, so a search for a registered secret finds
 * "***" in its place.
 */
#include "engine/log/MemoryLogSink.h"

#include <algorithm>

namespace engine {

MemoryLogSink::MemoryLogSink() : state_(std::make_shared<State>()) {
    // The sink holds the state, so a line that is being delivered while we go stays safe.
    id_ = Log::addSink([state = state_](LogLevel level, const std::string& line) {
        std::lock_guard lock(state->mutex);
        state->lines.push_back({level, line});
    });
}

// The sink may still be finishing a line on another thread; its own share of the state keeps that
// valid.
MemoryLogSink::~MemoryLogSink() { Log::removeSink(id_); }

std::vector<MemoryLogSink::Line> MemoryLogSink::lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

// An empty fragment matches as soon as there is one line.
bool MemoryLogSink::contains(std::string_view fragment) const {
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->lines.begin(), state_->lines.end(),
                       [&](auto& l) { return l.text.find(fragment) != std::string::npos; });
}

size_t MemoryLogSink::count(LogLevel level) const {
    std::lock_guard lock(state_->mutex);
    return static_cast<size_t>(
        std::count_if(state_->lines.begin(), state_->lines.end(), [&](auto& l) { return l.level == level; }));
}

// The sink stays attached, so later lines are collected again.
void MemoryLogSink::clear() {
    std::lock_guard lock(state_->mutex);
    state_->lines.clear();
}

}  // namespace engine
