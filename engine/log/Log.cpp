/*
 * Hands each log line, masked once, to all registered sinks. The sinks sit in one process-wide
 * registry behind a mutex; a write copies the list under the lock and calls the sinks after
 * releasing it. The id returned on adding a sink is what removes it later.
 */
#include "engine/log/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/log/SecretMasker.h"

namespace engine {

namespace {

struct SinkEntry {
    int id;
    std::shared_ptr<const Log::Sink> sink;
};

struct Registry {
    std::mutex mutex;
    std::vector<SinkEntry> sinks;
    int nextId = 1;
};

// Built on first use, so logging also works from the initialisers of other static objects.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

int Log::addSink(Sink sink) {
    // 0 stands for "not added": real ids start at 1, so removing 0 matches nothing.
    if (!sink) return 0;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    int id = r.nextId++;
    // Shared ownership keeps a sink alive for a write that has already copied it, so a sink may
    // still receive a line just after its removal.
    r.sinks.push_back({id, std::make_shared<const Sink>(std::move(sink))});
    return id;
}

void Log::removeSink(int id) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.sinks, [id](auto& e) { return e.id == id; });
}

void Log::clearSinks() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks.clear();
}

int Log::addStderrSink() {
    return addSink([](LogLevel level, const std::string& line) {
        std::string out = level == LogLevel::Log ? line : "[" + std::string(levelName(level)) + "] " + line;
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stderr);
    });
}

void Log::addSecret(std::string value) { SecretMasker::shared().addSecret(std::move(value)); }

void Log::removeSecret(const std::string& value) { SecretMasker::shared().removeSecret(value); }

void Log::write(LogLevel level, std::string_view text) {
    std::vector<std::shared_ptr<const Sink>> sinks;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        // Without sinks the masking work is skipped.
        if (r.sinks.empty()) return;
        for (auto& e : r.sinks) sinks.push_back(e.sink);
    }
    // Sinks run outside the lock, so one may log or remove itself.
    std::string line = SecretMasker::shared().mask(text);
    for (auto& s : sinks) (*s)(level, line);
}

std::string_view Log::levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Log: return "log";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Assertion: return "assertion";
    }
    // Reached only by a value outside the enumerators.
    return "log";
}

}  // namespace engine
