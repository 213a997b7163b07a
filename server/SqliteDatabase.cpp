#include "SqliteDatabase.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace pibo::server {
namespace {

// A statement of one connection; the connection finalises it.
class SqliteStatement final : public Database::Statement {
 public:
  explicit SqliteStatement(sqlite3_stmt* s) : stmt_(s) {}
  Statement& bind(int i, const std::string& v) override;
  Statement& bind(int i, long long v) override;
  Statement& bind(int i, double v) override;
  Statement& bindNull(int i) override;
  bool step() override;
  std::string text(int col) const override;
  long long integer(int col) const override;
  double real(int col) const override;
  bool isNull(int col) const override;

  sqlite3_stmt* const stmt_;
};

}  // namespace

Database::Statement& SqliteStatement::bind(int i, const std::string& v) {
  sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Database::Statement& SqliteStatement::bind(int i, long long v) {
  sqlite3_bind_int64(stmt_, i, v);
  return *this;
}
Database::Statement& SqliteStatement::bind(int i, double v) {
  sqlite3_bind_double(stmt_, i, v);
  return *this;
}
Database::Statement& SqliteStatement::bindNull(int i) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}

bool SqliteStatement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
}

std::string SqliteStatement::text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}
long long SqliteStatement::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
double SqliteStatement::real(int col) const { return sqlite3_column_double(stmt_, col); }
bool SqliteStatement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

struct SqliteDatabase::Connection {
  sqlite3* db = nullptr;
  std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> cache;
  std::vector<sqlite3_stmt*> used;  // handed out since the transaction began

  ~Connection() {
    cache.clear();
    // Statements must be finalised before the connection closes.
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, nullptr)) sqlite3_finalize(s);
    if (db) sqlite3_close(db);
  }

  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw std::runtime_error("sqlite: " + msg);
    }
  }

  SqliteStatement& statement(const std::string& sql) {
    auto it = cache.find(sql);
    if (it == cache.end()) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
          SQLITE_OK)
        throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
      it = cache.emplace(sql, std::make_unique<SqliteStatement>(s)).first;
    }
    return *it->second;
  }

  void run(const std::string& sql) {
    SqliteStatement& s = statement(sql);
    int rc = sqlite3_step(s.stmt_);
    sqlite3_reset(s.stmt_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  }

  // Every statement of the transaction is reset before it ends: a statement left on a row would
  // keep its read snapshot (and so the whole log) alive after the commit.
  void resetUsed() {
    for (sqlite3_stmt* s : used) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
    used.clear();
  }

  void end(bool commit) {
    resetUsed();
    if (commit) {
      run("COMMIT");
    } else if (!sqlite3_get_autocommit(db)) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
};

namespace {

// Pages in the log that start a checkpoint (about 4 MB).
constexpr int kCheckpointPages = 1000;
// Pages at which the writer itself checkpoints: the bound of the log however busy the machine.
constexpr int kBackstopPages = 1500;

// The connection whose transaction runs on this thread, if any.
thread_local void* tlsConnection = nullptr;

struct CurrentConnection {
  explicit CurrentConnection(void* c) { tlsConnection = c; }
  ~CurrentConnection() { tlsConnection = nullptr; }
};

// SQLite's own busy wait sleeps in steps of up to 100 ms; the locks here are held for
// microseconds (a checkpoint's last step a few milliseconds), so the wait polls finely.
void waitWhenBusy(sqlite3* db, int maxMs) {
  sqlite3_busy_handler(
      db,
      [](void* limit, int tries) {
        if (tries >= static_cast<int>(reinterpret_cast<intptr_t>(limit))) return 0;  // then SQLITE_BUSY
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return 1;
      },
      reinterpret_cast<void*>(static_cast<intptr_t>(maxMs) * 20));
}

bool isMemoryPath(const std::string& path) {
  return path.empty() || path == ":memory:" || path.rfind("file::memory:", 0) == 0 ||
         path.find("mode=memory") != std::string::npos;
}

}  // namespace

std::unique_ptr<SqliteDatabase::Connection> SqliteDatabase::open(bool reader) {
  auto c = std::make_unique<Connection>();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (reader ? 0 : SQLITE_OPEN_CREATE);
  if (sqlite3_open_v2(path_.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
    std::string msg = c->db ? sqlite3_errmsg(c->db) : "out of memory";
    throw std::runtime_error("cannot open database " + path_ + ": " + msg);
  }
  waitWhenBusy(c->db, 5000);
  if (reader) {
    c->exec("PRAGMA query_only=1");
  } else {
    c->exec("PRAGMA journal_mode=WAL");
    // In WAL mode NORMAL loses no committed transaction when the process dies (only on power loss).
    c->exec("PRAGMA synchronous=NORMAL");
    c->exec("PRAGMA foreign_keys=ON");
    // A log that grew during a burst is cut back after the next checkpoint.
    c->exec("PRAGMA journal_size_limit=4194304");
  }
  return c;
}

SqliteDatabase::SqliteDatabase(const std::string& path) : path_(path), memory_(isMemoryPath(path)) {
  // SQLite's memory statistics take a process-wide mutex on every allocation, which the reader
  // threads would queue on. Only possible before SQLite's first use; later it keeps its setting.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  writer_ = open(false);
  migrate(Dialect::Sqlite);
  // Tools that read SQLite's own counter see the version too.
  writer_->exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
  if (memory_) return;
  checkpointer_ = open(true);
  checkpointer_->exec("SELECT count(*) FROM sqlite_master");  // a connection checkpoints once it has read the file
  // It waits for readers only briefly; a checkpoint that cannot finish is tried again later.
  waitWhenBusy(checkpointer_->db, 100);
  sqlite3_wal_hook(
      writer_->db,
      [](void* self, sqlite3* db, const char* name, int pages) {
        if (pages >= kBackstopPages) {
          // The checkpoint thread has fallen behind: the writer waits for a checkpoint (while
          // that thread runs one, SQLite answers busy at once, so this retries for a while).
          auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
          while (sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) == SQLITE_BUSY &&
                 std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else if (pages >= kCheckpointPages) {
          static_cast<SqliteDatabase*>(self)->requestCheckpoint();
        }
        return SQLITE_OK;
      },
      this);
  checkpointThread_ = std::thread([this] { checkpointLoop(); });
}

SqliteDatabase::~SqliteDatabase() {
  {
    std::lock_guard lock(checkpointMutex_);
    stopping_ = true;
  }
  checkpointWake_.notify_all();
  if (checkpointThread_.joinable()) checkpointThread_.join();
  std::lock_guard lock(readersMutex_);
  idleReaders_.clear();
  readers_.clear();
  checkpointer_.reset();
  writer_.reset();
}

void SqliteDatabase::requestCheckpoint() {
  {
    std::lock_guard lock(checkpointMutex_);
    checkpointDue_ = true;
  }
  checkpointWake_.notify_one();
}

void SqliteDatabase::checkpointLoop() {
  for (;;) {
    {
      std::unique_lock lock(checkpointMutex_);
      checkpointWake_.wait(lock, [&] { return checkpointDue_ || stopping_; });
      if (stopping_) return;
      checkpointDue_ = false;
    }
    // The copy and its sync run beside the writer. Readers that never pause would still keep
    // that from ever starting the log over, so a second pass waits the moment it takes the
    // readers of the moment to finish, and the log starts again from its beginning.
    sqlite3_wal_checkpoint_v2(checkpointer_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_wal_checkpoint_v2(checkpointer_->db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  }
}

void SqliteDatabase::execute(const std::string& sql) {
  auto* c = static_cast<Connection*>(tlsConnection);
  if (!c) throw std::logic_error("statement outside a transaction");
  c->exec(sql.c_str());
}

struct SqliteDatabase::WriteJob {
  const std::function<void()>* fn = nullptr;
  std::exception_ptr error;
  bool done = false;
  std::condition_variable wake;  // done, or its turn to lead
};

void SqliteDatabase::transaction(const std::function<void()>& fn) {
  if (tlsConnection) throw std::logic_error("nested database transaction");
  WriteJob job;
  job.fn = &fn;
  std::unique_lock lock(queueMutex_);
  queue_.push_back(&job);
  while (!job.done) {
    if (leading_) {
      job.wake.wait(lock);
      continue;
    }
    leading_ = true;
    size_t n = std::min(queue_.size(), kMaxGroup);
    std::vector<WriteJob*> group(queue_.begin(), queue_.begin() + static_cast<long>(n));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(n));
    lock.unlock();
    runGroup(group);
    lock.lock();
    leading_ = false;
    // Only those who have their answer wake, and the first who waits, to lead the next group.
    for (WriteJob* j : group) {
      j->done = true;
      if (j != &job) j->wake.notify_one();
    }
    if (!queue_.empty()) queue_.front()->wake.notify_one();
  }
  if (job.error) std::rethrow_exception(job.error);
}

void SqliteDatabase::runGroup(const std::vector<WriteJob*>& group) {
  std::lock_guard lock(writeMutex_);
  CurrentConnection current(writer_.get());
  Connection& c = *writer_;
  try {
    c.run("BEGIN IMMEDIATE");
  } catch (...) {
    for (WriteJob* j : group) j->error = std::current_exception();
    return;
  }
  bool alone = group.size() == 1;
  for (WriteJob* j : group) {
    try {
      if (!alone) c.run("SAVEPOINT w");
      (*j->fn)();
      c.resetUsed();
      if (!alone) c.run("RELEASE w");
    } catch (...) {
      j->error = std::current_exception();
      c.resetUsed();
      if (alone) {
        c.end(false);
        return;
      }
      try {
        c.run("ROLLBACK TO w");
        c.run("RELEASE w");
      } catch (...) {
        // The transaction itself is lost: no one of the group has its write.
        c.end(false);
        for (WriteJob* other : group)
          if (!other->error) other->error = std::current_exception();
        return;
      }
    }
  }
  try {
    c.end(true);
  } catch (...) {
    c.end(false);
    for (WriteJob* j : group)
      if (!j->error) j->error = std::current_exception();
  }
}

SqliteDatabase::Connection* SqliteDatabase::acquireReader() {
  {
    std::unique_lock lock(readersMutex_);
    readerFree_.wait(lock, [&] { return !idleReaders_.empty() || readers_.size() < kMaxReaders; });
    if (!idleReaders_.empty()) {
      Connection* c = idleReaders_.back();
      idleReaders_.pop_back();
      return c;
    }
    readers_.push_back(nullptr);  // the place of the one opened below
  }
  std::unique_ptr<Connection> fresh;
  try {
    fresh = open(true);  // outside the lock: opening touches the file
  } catch (...) {
    std::lock_guard lock(readersMutex_);
    readers_.erase(std::find(readers_.begin(), readers_.end(), nullptr));
    readerFree_.notify_one();
    throw;
  }
  std::lock_guard lock(readersMutex_);
  Connection* c = fresh.get();
  *std::find(readers_.begin(), readers_.end(), nullptr) = std::move(fresh);
  return c;
}

void SqliteDatabase::releaseReader(Connection* c) {
  {
    std::lock_guard lock(readersMutex_);
    idleReaders_.push_back(c);
  }
  readerFree_.notify_one();
}

void SqliteDatabase::read(const std::function<void()>& fn) {
  if (tlsConnection) return fn();  // inside a write transaction: read its own state
  if (memory_) {
    std::lock_guard lock(writeMutex_);
    CurrentConnection current(writer_.get());
    writer_->run("BEGIN");
    try {
      fn();
      writer_->end(true);
    } catch (...) {
      writer_->end(false);
      throw;
    }
    return;
  }
  Connection* c = acquireReader();
  struct Release {
    SqliteDatabase& db;
    Connection* c;
    ~Release() { db.releaseReader(c); }
  } release{*this, c};
  CurrentConnection current(c);
  c->run("BEGIN");
  try {
    fn();
    c->end(true);
  } catch (...) {
    c->end(false);
    throw;
  }
}

Database::Statement& SqliteDatabase::prepare(const std::string& sql) {
  auto* c = static_cast<Connection*>(tlsConnection);
  if (!c) throw std::logic_error("statement outside a transaction");
  SqliteStatement& s = c->statement(sql);
  sqlite3_reset(s.stmt_);
  sqlite3_clear_bindings(s.stmt_);
  c->used.push_back(s.stmt_);
  return s;
}

}  // namespace pibo::server
