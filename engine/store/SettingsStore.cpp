/*
 * Keeps typed values in one SQLite table, a row per key with its kind beside the value. The
 * constructor opens the file, or a database in memory when that fails or no file is named. The
 * setters all pass through write() and the getters through readRow(), which prepare a fresh
 * statement for each call. Failures are not thrown: they end up in lastError_, and a getter then
 * returns its fallback.
 */
#include "engine/store/SettingsStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace engine {

namespace {

// A statement that finalizes itself.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) {
        // When preparing fails or there is no database, s stays null, which the bool operator
        // shows; callers must check it before binding.
        if (db) sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    }
    ~Statement() { sqlite3_finalize(s); }
    explicit operator bool() const { return s != nullptr; }
    void bindText(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
        // The explicit length keeps embedded zero bytes.
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
};

// The store holds the login token: the file is created readable by its owner only.
void createPrivateFile(const std::string& path) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    // Only a directory created here gets its mode changed; one that already exists keeps its own.
    if (!parent.empty() && !std::filesystem::exists(parent, ec)) {
        std::filesystem::create_directories(parent, ec);
        ::chmod(parent.c_str(), 0700);
    }
    // This must run before SQLite opens the path, or SQLite would create the file with its own
    // default mode. O_EXCL makes the call fail on an existing file, which is left as it is.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace

SettingsStore::SettingsStore(std::string file) : file_(std::move(file)) {
    if (!file_.empty()) {
        createPrivateFile(file_);
        persistent_ = openDatabase(file_);
    }
    // A failed file open leaves its message in lastError_, as opening the memory database does not
    // clear it.
    if (!persistent_) openDatabase(":memory:");
}

SettingsStore::~SettingsStore() { sqlite3_close_v2(db_); }

bool SettingsStore::openDatabase(const std::string& target) {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (sqlite3_open_v2(target.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle that holds the message, so the error is read
        // before the handle is closed.
        fail("open");
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    // Another process may hold the write lock for a moment; wait briefly rather than lose a set.
    sqlite3_busy_timeout(db_, 250);
    // With a write-ahead log, other connections can go on reading while one writes.
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // Each commit reaches the disk before the set returns.
    sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db_,
                     "CREATE TABLE IF NOT EXISTS settings("
                     "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail("create table");
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

void SettingsStore::fail(const char* what) const {
    // lastError_ is mutable so that the const getters can record a failure too.
    lastError_ = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "no database");
}

void SettingsStore::write(const std::string& key, const SettingValue& value) {
    // An existing row has both kind and value replaced, so setting a key with another type changes
    // its kind.
    Statement st(db_,
                 "INSERT INTO settings(key, kind, value) VALUES(?1, ?2, ?3) "
                 "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    if (!st) return fail("prepare");
    st.bindText(1, key);
    if (auto* i = std::get_if<int>(&value)) {
        sqlite3_bind_int(st.s, 2, KindInt);
        sqlite3_bind_int(st.s, 3, *i);
    } else if (auto* f = std::get_if<float>(&value)) {
        sqlite3_bind_int(st.s, 2, KindFloat);
        // A finite float widens to double exactly, so the cast back in getFloat() gives the same
        // value.
        sqlite3_bind_double(st.s, 3, *f);
    } else {
        sqlite3_bind_int(st.s, 2, KindString);
        st.bindText(3, std::get<std::string>(value));
    }
    // Outside an explicit transaction the insert commits as this step completes, so onSet hears
    // only of stored values; a failed write returns before it.
    if (sqlite3_step(st.s) != SQLITE_DONE) return fail("write");
    lastError_.clear();
    if (onSet) onSet(key, value);
}

bool SettingsStore::readRow(const std::string& key, int kind, const std::function<void(sqlite3_stmt*)>& read) const {
    Statement st(db_, "SELECT kind, value FROM settings WHERE key = ?1");
    if (!st) {
        fail("prepare");
        return false;
    }
    st.bindText(1, key);
    int rc = sqlite3_step(st.s);
    if (rc == SQLITE_ROW) {
        // Kinds start at 1, which leaves 0 free to mean any kind, as has() passes it. A row of
        // another kind counts as not found and records no error.
        if (kind && sqlite3_column_int(st.s, 0) != kind) return false;
        // The row can be read only while the statement lives, so `read` must copy out what it
        // needs. Result columns count from 0 (kind, then value), bound parameters from 1.
        if (read) read(st.s);
        return true;
    }
    // SQLITE_DONE here means that the key has no row, which is not a failure.
    if (rc != SQLITE_DONE) fail("read");
    return false;
}

// The parameter's type picks the variant's alternative, and with it the kind that is stored.
void SettingsStore::setInt(const std::string& key, int value) { write(key, value); }
void SettingsStore::setFloat(const std::string& key, float value) { write(key, value); }
void SettingsStore::setString(const std::string& key, const std::string& value) { write(key, value); }

int SettingsStore::getInt(const std::string& key, int fallback) const {
    int out = fallback;
    readRow(key, KindInt, [&](sqlite3_stmt* s) { out = sqlite3_column_int(s, 1); });
    return out;
}

float SettingsStore::getFloat(const std::string& key, float fallback) const {
    float out = fallback;
    readRow(key, KindFloat, [&](sqlite3_stmt* s) { out = static_cast<float>(sqlite3_column_double(s, 1)); });
    return out;
}

std::string SettingsStore::getString(const std::string& key, const std::string& fallback) const {
    std::string out = fallback;
    readRow(key, KindString, [&](sqlite3_stmt* s) {
        // The text is fetched before its byte count, so the count belongs to the UTF-8 form
        // returned. A null pointer becomes an empty string.
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        out.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s, 1)));
    });
    return out;
}

bool SettingsStore::has(const std::string& key) const { return readRow(key, 0, {}); }

void SettingsStore::deleteKey(const std::string& key) {
    Statement st(db_, "DELETE FROM settings WHERE key = ?1");
    if (!st) return fail("prepare");
    st.bindText(1, key);
    // Deleting a key that has no row also ends in SQLITE_DONE and is no failure. Deletions do not
    // call onSet.
    if (sqlite3_step(st.s) != SQLITE_DONE) fail("delete");
}

void SettingsStore::deleteAll() {
    if (sqlite3_exec(db_, "DELETE FROM settings", nullptr, nullptr, nullptr) != SQLITE_OK) fail("delete");
}

}  // namespace engine
