/*
 * Builds event records, masks and shortens them, then keeps them in memory and writes them to the
 * file if one is open. A record passes through the steps in a fixed order: clock, fields, masking,
 * shortening, storing, callback. One mutex guards the clock, the file and the list, and it is
 * released while the clock, the masker and the callback run. The queries search the stored form,
 * after masking and shortening, and return copies.
 */
#include "engine/log/EventLog.h"

#include "engine/json/Json.h"
#include "engine/log/SecretMasker.h"

namespace engine {

namespace {
// Relies on record() having put a string under "kind" in each stored record; there is no check for
// a missing key. The view points into the record, so callers use it while they hold the lock.
std::string_view kindOf(const Json& record) { return record.find("kind")->get_ref<const std::string&>(); }

// Cuts every text longer than kLongText down to its start and says how long it was, so one
// large payload (a recording, a whole page) does not make an unreadable line.
void shortenLongTexts(Json& j) {
    // Walks the tree in place. Object keys are left at full length.
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (s.size() <= EventLog::kLongText) return;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character starts
        // at byte 199, byte 200 is such a byte and the cut moves back to 199.
        size_t cut = EventLog::kKeptText;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        // `s` refers to the text inside `j`, so the new text is built completely before the
        // assignment replaces it. A text of 5000 bytes ends in "... (5000 bytes)".
        j = s.substr(0, cut) + "... (" + std::to_string(s.size()) + " bytes)";
    } else if (j.is_structured()) {
        for (auto& v : j) shortenLongTexts(v);
    }
}
}  // namespace

EventLog::EventLog(Clock clock) : EventLog(std::move(clock), SecretMasker::shared()) {}

// The masker is held by reference and must outlive the log.
EventLog::EventLog(Clock clock, SecretMasker& masker) : clock_(std::move(clock)), masker_(masker) {}

EventLog::~EventLog() { closeFile(); }

void EventLog::setClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

bool EventLog::openFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    // The old file is closed before the new one is tried. If the open fails, no file is in use and
    // records are kept in memory alone.
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void EventLog::closeFile() {
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void EventLog::record(std::string_view kind) { record(kind, Json::object()); }

void EventLog::record(std::string_view kind, const Json& fields) {
    Json rec = Json::object();
    Clock clock;
    {
        // The clock is copied so that it runs outside the lock; a clock that called back into the
        // log would otherwise deadlock on the mutex.
        std::lock_guard lock(mutex_);
        clock = clock_;
    }
    // Without a clock the time is 0.0.
    rec["t"] = clock ? clock() : 0.0;
    rec["kind"] = std::string(kind);
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (it.key() != "t" && it.key() != "kind") rec[it.key()] = it.value();
    } else if (!fields.is_null()) {
        rec["value"] = fields;
    }
    // Masking comes before shortening: a cut through a registered secret would leave a part that
    // no longer matches it.
    rec = masker_.maskJson(rec);
    shortenLongTexts(rec);
    {
        // Writing and storing share one lock, so the lines in the file have the same order as the
        // records in memory.
        std::lock_guard lock(mutex_);
        if (file_) {
            // Invalid UTF-8 in a field must not lose the record: it is written replaced.
            std::string line = rec.dump(-1, ' ', false, Json::error_handler_t::replace);
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), file_);
            std::fflush(file_);
        }
        records_.push_back(rec);
    }
    // Runs after the lock is released, so the callback may query the log or record again; one that
    // records without a condition would recurse endlessly.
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
    // Searches from the newest record back and stops at the first match.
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

// Empties the memory list; the open file and its lines stay.
void EventLog::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

}  // namespace engine
