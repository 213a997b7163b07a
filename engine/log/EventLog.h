#pragma once
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/JsonFwd.h"

namespace engine {

class SecretMasker;

// The record of observable effects: each is a JSON object {"t": clock time, "kind": ..., fields}.
// Kept in memory for tests and, once a file is open, written to it as one JSON line each
// (flushed at once). Secrets are masked before a record is kept or written, and texts longer than
// kLongText are cut to their first kKeptText bytes followed by "... (N bytes)".
class EventLog {
public:
    static constexpr size_t kLongText = 2000;
    static constexpr size_t kKeptText = 200;

    using Clock = std::function<double()>;

    explicit EventLog(Clock clock = {});
    EventLog(Clock clock, SecretMasker& masker);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void setClock(Clock clock);
    // Starts a new file at `path` (replacing one that is there); false when it cannot be written.
    bool openFile(const std::string& path);
    // A file never grows past `maxBytes` (but by a single longer line): before that it becomes
    // PATH.1 (PATH.1 becomes PATH.2 and so on, `keep` old files at most; 0: none) and a new PATH
    // starts. 0 bytes: the file grows unbounded.
    void setRotation(size_t maxBytes, int keep);
    void closeFile();

    // `fields` is an object whose keys follow "t" and "kind" in order ("t" and "kind" in it are
    // ignored); any other value goes under "value".
    void record(std::string_view kind, const Json& fields);
    // A record with no fields of its own.
    void record(std::string_view kind);

    std::vector<Json> records() const;
    std::vector<Json> ofKind(std::string_view kind) const;
    std::optional<Json> last(std::string_view kind) const;
    size_t count(std::string_view kind) const;
    void clear();

    // Called with every record after it was kept (the player may echo them).
    std::function<void(const Json&)> onRecord;

private:
    void rotateLocked();

    Clock clock_;
    SecretMasker& masker_;
    mutable std::mutex mutex_;
    std::vector<Json> records_;
    std::FILE* file_ = nullptr;
    std::string path_;
    size_t written_ = 0;  // bytes in the current file
    size_t maxBytes_ = 0;
    int keep_ = 0;
};

}  // namespace engine
