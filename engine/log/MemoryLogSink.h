#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/Log.h"

namespace engine {

// Keeps the debug log's lines while it lives (attached on construction, detached on
// destruction), for tests that check what was logged.
class MemoryLogSink {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    MemoryLogSink();
    ~MemoryLogSink();
    MemoryLogSink(const MemoryLogSink&) = delete;
    MemoryLogSink& operator=(const MemoryLogSink&) = delete;

    std::vector<Line> lines() const;
    // True when some line contains `fragment`.
    bool contains(std::string_view fragment) const;
    size_t count(LogLevel level) const;
    void clear();

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<Line> lines;
    };
    std::shared_ptr<State> state_;
    int id_ = 0;
};

}  // namespace engine
