#pragma once
// PostgreSQL through libpq: a bounded pool of connections, each with its own prepared statements.
// Writes run at READ COMMITTED; the rows they change are locked as they are read (forUpdate), and
// a transaction that loses a deadlock or a serialisation conflict runs again. Reads run on one
// REPEATABLE READ snapshot. A connection that breaks is dropped and a fresh one opened on demand,
// so the server carries on once the database is back.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Database.h"

namespace pibo::server {

class PostgresDatabase final : public Database {
 public:
  // replicaUrl: a streaming replica for readReplica() (empty: none).
  PostgresDatabase(const std::string& url, const DatabaseLimits& limits, const std::string& replicaUrl = {});
  ~PostgresDatabase() override;
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  void transaction(const std::function<void()>& fn) override;
  void read(const std::function<void()>& fn) override;
  void readReplica(const std::function<void()>& fn) override;
  Statement& prepare(const std::string& sql) override;
  const char* forUpdate() const override { return " FOR UPDATE"; }

  // "?" placeholders as PostgreSQL's $1, $2, ...; a "?" inside a quoted literal stays.
  static std::string numberedPlaceholders(const std::string& sql, int* count = nullptr);

 protected:
  void execute(const std::string& sql) override;
  void lockSchema() override;

 private:
  struct Connection;
  class Lease;
  struct ReplicaTag {};
  // The pool of a replica: read-only, so no migration.
  PostgresDatabase(const std::string& url, const DatabaseLimits& limits, ReplicaTag);
  static constexpr int kMaxAttempts = 8;  // runs of a transaction that keeps losing conflicts
  void run(const char* begin, const std::function<void()>& fn, bool retry);
  std::unique_ptr<Connection> acquire();
  void release(std::unique_ptr<Connection> c);
  std::unique_ptr<Connection> connect();

  std::string url_;
  std::string shown_;  // the URL without its password
  DatabaseLimits limits_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_ = 0;  // connections in use or idle
  std::unique_ptr<PostgresDatabase> replica_;
  static constexpr std::chrono::seconds kReplicaPause{5};
  std::atomic<std::chrono::steady_clock::rep> replicaDownUntil_{0};
};

}  // namespace pibo::server
