#pragma once
#include <functional>
#include <string>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

using SettingValue = std::variant<int, float, std::string>;

// The device's small key-value store, one SQLite file. Every set is committed at once, so another
// store on the same file (in this or another process) reads it next, and it survives a crash.
// Nothing is cached: every get reads the file. A key holds one kind of value; reading it as
// another kind gives the fallback.
class SettingsStore {
public:
    explicit SettingsStore(std::string file);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);

    int getInt(const std::string& key, int fallback = 0) const;
    float getFloat(const std::string& key, float fallback = 0.0f) const;
    std::string getString(const std::string& key, const std::string& fallback = "") const;

    bool has(const std::string& key) const;
    void deleteKey(const std::string& key);
    void deleteAll();

    const std::string& file() const { return file_; }
    // False when the file could not be opened; the store then keeps values in memory only.
    bool persistent() const { return persistent_; }
    // The last failure (open, read or write), empty when none.
    const std::string& lastError() const { return lastError_; }

    // Called after every set with the key and the new value.
    std::function<void(const std::string& key, const SettingValue& value)> onSet;

private:
    enum Kind { KindInt = 1, KindFloat = 2, KindString = 3 };
    bool openDatabase(const std::string& target);
    void write(const std::string& key, const SettingValue& value);
    // Runs `read` on the row of `key` when it exists with `kind`.
    bool readRow(const std::string& key, int kind, const std::function<void(sqlite3_stmt*)>& read) const;
    void fail(const char* what) const;

    std::string file_;
    sqlite3* db_ = nullptr;
    bool persistent_ = false;
    mutable std::string lastError_;
};

}  // namespace engine
