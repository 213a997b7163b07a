#include "Database.h"

#include <stdexcept>

namespace pibo::server {
namespace {

// The whole schema. Attributes are columns so that the state is readable with any SQLite tool.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  id              INTEGER PRIMARY KEY,
  token_hash      TEXT UNIQUE,
  mobile          TEXT UNIQUE,
  password_hash   TEXT NOT NULL DEFAULT '',
  profile         TEXT NOT NULL DEFAULT '{}',
  hp              REAL NOT NULL DEFAULT 100,
  mp              REAL NOT NULL DEFAULT 100,
  sp              REAL NOT NULL DEFAULT 0,
  op              REAL NOT NULL DEFAULT 0,
  ep              REAL NOT NULL DEFAULT 100,
  level           INTEGER NOT NULL DEFAULT 1,
  pcoin           INTEGER NOT NULL DEFAULT 0,
  power           INTEGER NOT NULL DEFAULT 0,
  level_up        REAL NOT NULL DEFAULT 0,
  eat_day         TEXT NOT NULL DEFAULT '',
  eat_count       INTEGER NOT NULL DEFAULT 0,
  signin_day      TEXT NOT NULL DEFAULT '',
  signin_total    INTEGER NOT NULL DEFAULT 0,
  exp_end         INTEGER NOT NULL DEFAULT 0,
  last_seen       INTEGER NOT NULL DEFAULT 0,
  habit_count     INTEGER NOT NULL DEFAULT 0,
  guide           TEXT NOT NULL DEFAULT '{}',
  question_index  INTEGER NOT NULL DEFAULT 0,
  interact_index  INTEGER NOT NULL DEFAULT 0,
  aisay_day       TEXT NOT NULL DEFAULT '',
  buy_day         TEXT NOT NULL DEFAULT '',
  touch_day       TEXT NOT NULL DEFAULT '',
  touch_count     INTEGER NOT NULL DEFAULT 0,
  psy_day         TEXT NOT NULL DEFAULT '',
  activity_day    TEXT NOT NULL DEFAULT '',
  activity_done   TEXT NOT NULL DEFAULT '',
  created         INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS events (
  id          INTEGER PRIMARY KEY,
  account_id  INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  time        INTEGER NOT NULL,
  kind        TEXT NOT NULL,
  data        TEXT NOT NULL DEFAULT '{}'
);
CREATE INDEX IF NOT EXISTS events_by_account ON events(account_id, kind, time);
)SQL";

}  // namespace

// Parameter indexes start at 1, column indexes in the getters at 0. SQLITE_TRANSIENT makes SQLite
// copy the text at once, so v may be a temporary.
Database::Statement& Database::Statement::bind(int i, const std::string& v) {
  sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Database::Statement& Database::Statement::bind(int i, long long v) {
  sqlite3_bind_int64(stmt_, i, v);
  return *this;
}
Database::Statement& Database::Statement::bind(int i, double v) {
  sqlite3_bind_double(stmt_, i, v);
  return *this;
}
Database::Statement& Database::Statement::bindNull(int i) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}

// Results other than a row or completion throw, including a lock still held by another connection
// after the busy timeout.
bool Database::Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
}

void Database::Statement::run() {
  while (step()) {
  }
}

// The text is fetched before its length because fetching may convert the value, and the length
// must describe the converted form. Using the length keeps embedded zero bytes. NULL reads as an
// empty string; isNull() tells the two apart.
std::string Database::Statement::text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}
long long Database::Statement::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
double Database::Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }
bool Database::Statement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

// SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so threads sharing it
// must be serialised here, through mutex_.
Database::Database(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message and has to be closed;
    // the text is copied before that.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open database " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  // SQLite needs this on each connection for the ON DELETE CASCADE of events to work, and ignores
  // it inside a transaction, so it comes before createSchema().
  exec("PRAGMA foreign_keys=ON");
  createSchema();
}

Database::~Database() {
  cache_.clear();
  // Statements must be finalised before the connection closes.
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, nullptr)) sqlite3_finalize(s);
  if (db_) sqlite3_close(db_);
}

void Database::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // Copied first, since the message belongs to SQLite and is freed on the next line.
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("sqlite: " + msg);
  }
}

void Database::createSchema() {
  std::lock_guard lock(mutex_);
  // Takes the write lock at the start, so two processes opening the same file create the schema
  // one after the other. IF NOT EXISTS makes the second pass harmless.
  exec("BEGIN IMMEDIATE");
  try {
    exec(kSchema);
    exec("PRAGMA user_version=" + std::to_string(kSchemaVersion));
    exec("COMMIT");
  } catch (...) {
    // Called directly rather than through exec(), whose exception on a failed rollback would
    // replace the original error.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// mutex_ is held until the commit or rollback, so transactions of different threads run one at a
// time. fn calls prepare(), which locks mutex_ again on the same thread, so the mutex has to be
// recursive. fn must not open another transaction: SQLite rejects a nested BEGIN.
void Database::transaction(const std::function<void()>& fn) {
  std::lock_guard lock(mutex_);
  exec("BEGIN IMMEDIATE");
  try {
    fn();
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Each SQL text has one shared Statement. Preparing the same text again resets it, so that must
// not happen while its rows are still being read.
Database::Statement& Database::prepare(const std::string& sql) {
  std::lock_guard lock(mutex_);
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
    it = cache_.emplace(sql, std::make_unique<Statement>(s)).first;
  }
  sqlite3_reset(it->second->stmt_);
  // A reset keeps the old bindings; clearing them makes a parameter that is not bound this time
  // NULL instead of its previous value.
  sqlite3_clear_bindings(it->second->stmt_);
  return *it->second;
}

// Gives the latest insert on this connection, so it is read in the same transaction, before
// another insert.
long long Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

}  // namespace pibo::server
