/*
 * Turns each event into one JSON object that is stamped, masked, shortened, written to the open
 * file, kept in memory and then passed to onRecord, in that order. The mutex guards the clock, the
 * file state and the kept records, while the clock call, the masking and the callback run outside
 * it. Queries return copies, so a caller never holds a reference into the kept records.
 */
#include "engine/log/EventLog.h"

#include <algorithm>
#include <filesystem>

#include "engine/json/Json.h"
#include "engine/log/SecretMasker.h"

namespace engine {

namespace {
// Dereferences the lookup unchecked: record() gives each record a string "kind" and skips a field
// of that name. The view points into `record`, so it must not outlive it.
std::string_view kindOf(const Json& record) { return record.find("kind")->get_ref<const std::string&>(); }

// Cuts every text longer than kLongText down to its start and says how long it was, so one
// large payload (a recording, a whole page) does not make an unreadable line.
void shortenLongTexts(Json& j) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (s.size() <= EventLog::kLongText) return;
        // If bytes 198 to 200 are one three-byte character, the cut moves from 200 back to 198 and
        // drops it whole.
        size_t cut = EventLog::kKeptText;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        // `s` refers into `j`; the new text is complete before the assignment replaces the old
        // one.
        j = s.substr(0, cut) + "... (" + std::to_string(s.size()) + " bytes)";
    } else if (j.is_structured()) {
        for (auto& v : j) shortenLongTexts(v);
    }
}
}  // namespace

EventLog::EventLog(Clock clock) : EventLog(std::move(clock), SecretMasker::shared()) {}

EventLog::EventLog(Clock clock, SecretMasker& masker) : clock_(std::move(clock)), masker_(masker) {}

EventLog::~EventLog() { closeFile(); }

void EventLog::setClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

bool EventLog::openFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    path_ = path;
    written_ = 0;
    return file_ != nullptr;
}

void EventLog::setRotation(size_t maxBytes, int keep) {
    std::lock_guard lock(mutex_);
    maxBytes_ = maxBytes;
    keep_ = std::max(0, keep);
}

// The caller holds mutex_ and file_ is open. With keep_ 2, PATH.2 is removed, PATH.1 becomes
// PATH.2 and PATH becomes PATH.1; going from the highest number down keeps a rename from
// overwriting a file not yet moved. Errors are ignored because numbered files may not exist yet.
void EventLog::rotateLocked() {
    std::fclose(file_);
    std::error_code ec;
    namespace fs = std::filesystem;
    const auto old = [&](int i) { return path_ + "." + std::to_string(i); };
    fs::remove(old(keep_), ec);
    for (int i = keep_ - 1; i >= 1; --i) fs::rename(old(i), old(i + 1), ec);
    if (keep_ > 0)
        fs::rename(path_, old(1), ec);
    else
        fs::remove(path_, ec);
    file_ = std::fopen(path_.c_str(), "w");
    written_ = 0;
}

void EventLog::closeFile() {
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void EventLog::record(std::string_view kind) { record(kind, Json::object()); }

void EventLog::record(std::string_view kind, const Json& fields) {
    Json rec = Json::object();
    // Copied under the lock and called outside it, so a clock may itself use this log without a
    // deadlock.
    Clock clock;
    {
        std::lock_guard lock(mutex_);
        clock = clock_;
    }
    rec["t"] = clock ? clock() : 0.0;
    rec["kind"] = std::string(kind);
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (it.key() != "t" && it.key() != "kind") rec[it.key()] = it.value();
    } else if (!fields.is_null()) {
        rec["value"] = fields;
    }
    // Masking comes before shortening: a secret lying across the cut would otherwise be split, and
    // its kept half would no longer match.
    rec = masker_.maskJson(rec);
    shortenLongTexts(rec);
    {
        std::lock_guard lock(mutex_);
        if (file_) {
            // Invalid UTF-8 in a field must not lose the record: it is written replaced.
            std::string line = rec.dump(-1, ' ', false, Json::error_handler_t::replace);
            line += '\n';
            // With maxBytes_ 1000, written_ 990 and a 20-byte line, 1010 exceeds the limit and the
            // file rotates first. An empty file is not rotated, so one oversized line still gets
            // written.
            if (maxBytes_ && written_ > 0 && written_ + line.size() > maxBytes_) rotateLocked();
            // Tested again because the reopening in rotateLocked() can fail and leave file_ null.
            if (file_) {
                std::fwrite(line.data(), 1, line.size(), file_);
                std::fflush(file_);
                written_ += line.size();
            }
        }
        records_.push_back(rec);
    }
    if (onRecord) onRecord(rec);
}

std::vector<Json> EventLog::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<Json> EventLog::ofKind(std::string_view kind) const {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (auto& r : records_)
        if (kindOf(r) == kind) out.push_back(r);
    return out;
}

std::optional<Json> EventLog::last(std::string_view kind) const {
    std::lock_guard lock(mutex_);
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if (kindOf(*it) == kind) return *it;
    return std::nullopt;
}

size_t EventLog::count(std::string_view kind) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (auto& r : records_)
        if (kindOf(r) == kind) ++n;
    return n;
}

void EventLog::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

}  // namespace engine
