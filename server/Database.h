#pragma once
// The store behind pibo-server: SQLite in a file (the default) or PostgreSQL, one interface and
// one behaviour. The SQL the stores write is the part both accept: "?" placeholders bound by
// index, ON CONFLICT upserts, RETURNING for new ids, integers, doubles and text, times as integers.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace pibo::server {

// The database cannot be reached or has no connection free in time: the request is answered 503
// and a later one tries again.
class DatabaseUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DatabaseLimits {
  int connections = 16;  // PostgreSQL: connections open at once per process
  int waitMs = 5000;     // how long a request waits for a free connection
};

class Database {
 public:
  // A prepared statement, reset and re-bound for every use. Values are only ever bound, never spliced.
  class Statement {
   public:
    virtual ~Statement() = default;
    virtual Statement& bind(int i, const std::string& v) = 0;
    virtual Statement& bind(int i, long long v) = 0;
    Statement& bind(int i, int v) { return bind(i, static_cast<long long>(v)); }
    virtual Statement& bind(int i, double v) = 0;
    virtual Statement& bindNull(int i) = 0;
    virtual bool step() = 0;  // true while a row is available
    void run() {              // step to completion
      while (step()) {}
    }
    virtual std::string text(int col) const = 0;
    virtual long long integer(int col) const = 0;
    virtual double real(int col) const = 0;
    virtual bool isNull(int col) const = 0;
  };

  // "postgres://USER@HOST:PORT/DB" (or postgresql://) opens PostgreSQL; anything else is a SQLite
  // file, ":memory:" one that keeps nothing. The schema is brought up to date before it returns.
  // readLocation: a streaming replica of a PostgreSQL location that may serve readReplica().
  static std::unique_ptr<Database> open(const std::string& location, const DatabaseLimits& limits = {},
                                        const std::string& readLocation = {});
  static bool isPostgresUrl(const std::string& location);
  // The location as it may be shown: a password in the URL is replaced by "***".
  static std::string masked(const std::string& location);

  virtual ~Database() = default;

  // Runs fn in one write transaction and returns once that is committed; rolls fn's changes back
  // and rethrows when fn throws. On PostgreSQL fn runs again when the transaction loses a
  // deadlock or a serialisation conflict, so fn changes nothing outside the database but its results.
  virtual void transaction(const std::function<void()>& fn) = 0;
  // Runs fn in a read transaction on one snapshot; inside transaction() it sees that one's changes.
  virtual void read(const std::function<void()>& fn) = 0;
  // Like read(), but a streaming replica may serve it, a little behind the primary: only for reads
  // whose caller knows that it wrote nothing they must see (AccountStore's read-your-writes rule).
  // Without a replica, inside transaction() or while the replica cannot be reached: read().
  virtual void readReplica(const std::function<void()>& fn) { read(fn); }
  // Prepared, cached, reset statement of the connection in use; only valid inside transaction() or read().
  virtual Statement& prepare(const std::string& sql) = 0;
  // Appended to a SELECT whose rows the transaction goes on to change: where writers may run side
  // by side (PostgreSQL) it locks those rows until the commit.
  virtual const char* forUpdate() const = 0;

  static constexpr int kSchemaVersion = 2;

 protected:
  enum class Dialect { Sqlite, Postgres };
  // Applies, in one transaction, the migrations the database has not had yet.
  void migrate(Dialect dialect);
  // Runs SQL text of one or more statements without results, inside transaction().
  virtual void execute(const std::string& sql) = 0;
  // Keeps other processes from migrating at the same time, until the transaction ends.
  virtual void lockSchema() {}
};

}  // namespace pibo::server
