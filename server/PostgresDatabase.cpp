#include "PostgresDatabase.h"

#include <libpq-fe.h>

#include <charconv>
#include <chrono>
#include <optional>
#include <unordered_map>

namespace pibo::server {
namespace {

// An error the server answered with; its SQLSTATE says whether the transaction may run again.
class PgError : public std::runtime_error {
 public:
  PgError(std::string code, const std::string& message) : std::runtime_error(message), state(std::move(code)) {}
  std::string state;
};

// Serialisation failure and deadlock: the transaction lost to another and may simply run again.
bool retryable(const std::string& state) { return state == "40001" || state == "40P01"; }

// Connection failures, and a server that shuts down or is still starting.
bool unavailable(const std::string& state) {
  return state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03";
}

// Throws for a failed result (and frees it). Only the primary message is kept: the detail lines
// may quote the values of the row.
void check(PGconn* conn, PGresult* r) {
  ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return;
  const char* code = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string state = code ? code : "";
  std::string message = primary ? primary : PQerrorMessage(conn);
  PQclear(r);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (PQstatus(conn) != CONNECTION_OK || unavailable(state))
    throw DatabaseUnavailable("database connection lost: " + message);
  throw PgError(state, "postgres (" + state + "): " + message);
}

// PostgreSQL's text holds neither NUL nor bytes that are no UTF-8 (libpq would even cut a value at
// its first NUL); each such byte becomes U+FFFD, so that request text is stored or looked up as
// nearly as it came, and never matches a value it does not spell.
std::string storableText(const std::string& v) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  size_t i = 0, n = v.size();
  auto cont = [&](size_t k) { return k < n && (static_cast<unsigned char>(v[k]) & 0xC0) == 0x80; };
  while (i < n) {
    auto c = static_cast<unsigned char>(v[i]);
    size_t len = c < 0x80                 ? 1
                 : c >= 0xC2 && c <= 0xDF ? 2
                 : c >= 0xE0 && c <= 0xEF ? 3
                 : c >= 0xF0 && c <= 0xF4 ? 4
                                          : 0;
    bool ok = len > 0 && c != 0;
    for (size_t k = 1; ok && k < len; ++k) ok = cont(i + k);
    if (ok && len >= 3) {
      auto c1 = static_cast<unsigned char>(v[i + 1]);
      // no overlong forms, no UTF-16 surrogates, nothing above U+10FFFF
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 > 0x9F) && !(c == 0xF0 && c1 < 0x90) &&
           !(c == 0xF4 && c1 > 0x8F);
    }
    if (ok) {
      out.append(v, i, len);
      i += len;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

class PgStatement final : public Database::Statement {
 public:
  PgStatement(PGconn* conn, std::string name, int params)
      : conn_(conn), name_(std::move(name)), values_(static_cast<size_t>(params)) {}
  ~PgStatement() override { PQclear(result_); }

  void reset() {
    PQclear(result_);
    result_ = nullptr;
    row_ = -1;
    for (auto& v : values_) v.reset();
  }

  Statement& bind(int i, const std::string& v) override {
    slot(i) = storableText(v);
    return *this;
  }
  Statement& bind(int i, long long v) override {
    slot(i) = std::to_string(v);
    return *this;
  }
  Statement& bind(int i, double v) override {
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;  // shortest text that reads back exactly
    slot(i) = std::string(buf, end);
    return *this;
  }
  Statement& bindNull(int i) override {
    slot(i).reset();
    return *this;
  }

  bool step() override {
    if (!result_) {
      std::vector<const char*> values;
      for (const auto& v : values_) values.push_back(v ? v->c_str() : nullptr);
      PGresult* r =
          PQexecPrepared(conn_, name_.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
      check(conn_, r);
      result_ = r;
    }
    return ++row_ < PQntuples(result_);
  }

  std::string text(int col) const override {
    if (!onRow(col)) return {};
    return std::string(PQgetvalue(result_, row_, col), static_cast<size_t>(PQgetlength(result_, row_, col)));
  }
  long long integer(int col) const override { return number<long long>(col); }
  double real(int col) const override { return number<double>(col); }
  bool isNull(int col) const override { return !onRow(col) || PQgetisnull(result_, row_, col); }

 private:
  std::optional<std::string>& slot(int i) {
    if (i < 1 || static_cast<size_t>(i) > values_.size()) throw std::out_of_range("no parameter " + std::to_string(i));
    return values_[static_cast<size_t>(i) - 1];
  }
  bool onRow(int col) const {
    return result_ && row_ >= 0 && row_ < PQntuples(result_) && col >= 0 && col < PQnfields(result_);
  }
  // Text results, read without the locale (a decimal comma would cut 73.2 to 73).
  template <class T>
  T number(int col) const {
    T out{};
    if (!onRow(col) || PQgetisnull(result_, row_, col)) return out;
    const char* p = PQgetvalue(result_, row_, col);
    std::from_chars(p, p + PQgetlength(result_, row_, col), out);
    return out;
  }

  PGconn* conn_;
  std::string name_;
  std::vector<std::optional<std::string>> values_;
  PGresult* result_ = nullptr;
  int row_ = -1;
};

// The connection whose transaction runs on this thread, if any.
thread_local void* tlsConnection = nullptr;

struct CurrentConnection {
  explicit CurrentConnection(void* c) { tlsConnection = c; }
  ~CurrentConnection() { tlsConnection = nullptr; }
};

}  // namespace

struct PostgresDatabase::Connection {
  PGconn* conn = nullptr;
  std::unordered_map<std::string, std::unique_ptr<PgStatement>> cache;
  std::vector<PgStatement*> used;  // handed out since the transaction began

  ~Connection() {
    cache.clear();
    if (conn) PQfinish(conn);
  }
  bool broken() const { return PQstatus(conn) != CONNECTION_OK; }

  void exec(const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    check(conn, r);
    PQclear(r);
  }

  PgStatement& statement(const std::string& sql) {
    auto it = cache.find(sql);
    if (it == cache.end()) {
      int params = 0;
      std::string text = numberedPlaceholders(sql, &params);
      std::string name = "s" + std::to_string(cache.size());
      PGresult* r = PQprepare(conn, name.c_str(), text.c_str(), 0, nullptr);
      check(conn, r);
      PQclear(r);
      it = cache.emplace(sql, std::make_unique<PgStatement>(conn, name, params)).first;
    }
    return *it->second;
  }

  void endStatements() {
    for (PgStatement* s : used) s->reset();
    used.clear();
  }

  void abort() {
    endStatements();
    if (!broken()) PQclear(PQexec(conn, "ROLLBACK"));
  }
};

// A connection of the pool for the time of one transaction; a broken one is not given back.
class PostgresDatabase::Lease {
 public:
  explicit Lease(PostgresDatabase& db) : db_(db), c_(db.acquire()) {}
  ~Lease() { db_.release(std::move(c_)); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Connection& operator*() const { return *c_; }

 private:
  PostgresDatabase& db_;
  std::unique_ptr<Connection> c_;
};

std::string PostgresDatabase::numberedPlaceholders(const std::string& sql, int* count) {
  std::string out;
  int n = 0;
  char quote = 0;
  for (char ch : sql) {
    if (quote) {
      if (ch == quote) quote = 0;  // a doubled quote closes and reopens: the same either way
    } else if (ch == '\'' || ch == '"') {
      quote = ch;
    } else if (ch == '?') {
      out += '$' + std::to_string(++n);
      continue;
    }
    out += ch;
  }
  if (count) *count = n;
  return out;
}

PostgresDatabase::PostgresDatabase(const std::string& url, const DatabaseLimits& limits, ReplicaTag)
    : url_(url), shown_(masked(url)), limits_(limits) {
  if (limits_.connections < 1) limits_.connections = 1;
  if (limits_.waitMs < 0) limits_.waitMs = 0;
}

PostgresDatabase::PostgresDatabase(const std::string& url, const DatabaseLimits& limits, const std::string& replicaUrl)
    : PostgresDatabase(url, limits, ReplicaTag{}) {
  migrate(Dialect::Postgres);
  // Opened lazily like every connection: a replica that is down only sends its reads to the primary.
  if (!replicaUrl.empty()) replica_.reset(new PostgresDatabase(replicaUrl, limits, ReplicaTag{}));
}

PostgresDatabase::~PostgresDatabase() {
  std::lock_guard lock(mutex_);
  idle_.clear();
}

std::unique_ptr<PostgresDatabase::Connection> PostgresDatabase::connect() {
  // Settings of the URL come last and so win over these defaults.
  const char* keys[] = {"connect_timeout", "client_encoding", "application_name", "dbname", nullptr};
  const char* values[] = {"3", "UTF8", "pibo-server", url_.c_str(), nullptr};
  auto c = std::make_unique<Connection>();
  c->conn = PQconnectdbParams(keys, values, 1);
  if (!c->conn) throw DatabaseUnavailable("cannot reach database " + shown_ + ": out of memory");
  if (c->broken()) {
    std::string message = PQerrorMessage(c->conn);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw DatabaseUnavailable("cannot reach database " + shown_ + ": " + message);
  }
  return c;
}

std::unique_ptr<PostgresDatabase::Connection> PostgresDatabase::acquire() {
  std::unique_lock lock(mutex_);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.waitMs);
  if (!freed_.wait_until(lock, until, [&] { return !idle_.empty() || open_ < limits_.connections; }))
    throw DatabaseUnavailable("no database connection free within " + std::to_string(limits_.waitMs) + " ms");
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return c;
  }
  ++open_;
  lock.unlock();
  try {
    return connect();  // outside the lock: it may take up to the connect timeout
  } catch (...) {
    lock.lock();
    --open_;
    freed_.notify_one();
    throw;
  }
}

void PostgresDatabase::release(std::unique_ptr<Connection> c) {
  if (!c) return;
  if (c->broken()) {
    c.reset();
    std::lock_guard lock(mutex_);
    --open_;
  } else {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(c));
  }
  freed_.notify_one();
}

void PostgresDatabase::run(const char* begin, const std::function<void()>& fn, bool retry) {
  if (tlsConnection) throw std::logic_error("nested database transaction");
  int stale = 0;
  for (int attempt = 1;; ++attempt) {
    Lease lease(*this);
    Connection& c = *lease;
    CurrentConnection current(&c);
    try {
      c.exec(begin);
    } catch (const DatabaseUnavailable&) {
      // Idle connections die with a restart of the database; nothing ran yet, so a fresh one tries.
      if (++stale <= limits_.connections) continue;
      throw;
    }
    try {
      fn();
      c.endStatements();
      c.exec("COMMIT");
      return;
    } catch (const PgError& e) {
      c.abort();
      if (retry && retryable(e.state) && attempt < kMaxAttempts) continue;
      throw;
    } catch (...) {
      c.abort();
      throw;
    }
  }
}

void PostgresDatabase::transaction(const std::function<void()>& fn) { run("BEGIN", fn, true); }

void PostgresDatabase::read(const std::function<void()>& fn) {
  if (tlsConnection) return fn();  // inside a write transaction: read its own state
  run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", fn, false);
}

void PostgresDatabase::readReplica(const std::function<void()>& fn) {
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  if (!replica_ || tlsConnection || now < replicaDownUntil_) return read(fn);
  try {
    replica_->read(fn);
  } catch (const DatabaseUnavailable&) {
    // Reads go to the primary for a while rather than each waiting for a replica that is away.
    replicaDownUntil_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(kReplicaPause).count();
    read(fn);
  } catch (const PgError&) {
    // A replica still replaying a migration lacks a table or column the primary has.
    read(fn);
  }
}

Database::Statement& PostgresDatabase::prepare(const std::string& sql) {
  auto* c = static_cast<Connection*>(tlsConnection);
  if (!c) throw std::logic_error("statement outside a transaction");
  PgStatement& s = c->statement(sql);
  s.reset();
  c->used.push_back(&s);
  return s;
}

void PostgresDatabase::execute(const std::string& sql) {
  auto* c = static_cast<Connection*>(tlsConnection);
  if (!c) throw std::logic_error("statement outside a transaction");
  c->exec(sql);
}

void PostgresDatabase::lockSchema() { execute("SELECT pg_advisory_xact_lock(7366100)"); }

}  // namespace pibo::server
