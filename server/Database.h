#pragma once
// The SQLite connection: schema, WAL mode, cached statements and serialised transactions.
#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pibo::server {

class Database {
 public:
  // A prepared statement, reset and re-bound for every use. Values are only ever bound, never spliced.
  class Statement {
   public:
    explicit Statement(sqlite3_stmt* s) : stmt_(s) {}
    Statement& bind(int i, const std::string& v);
    Statement& bind(int i, long long v);
    Statement& bind(int i, int v) { return bind(i, static_cast<long long>(v)); }
    Statement& bind(int i, double v);
    Statement& bindNull(int i);
    bool step();  // true while a row is available
    void run();   // step to completion
    std::string text(int col) const;
    long long integer(int col) const;
    double real(int col) const;
    bool isNull(int col) const;

   private:
    friend class Database;
    sqlite3_stmt* stmt_;
  };

  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs fn inside BEGIN IMMEDIATE ... COMMIT with the connection held; rolls back on an exception.
  void transaction(const std::function<void()>& fn);
  // Prepared, cached, reset statement; only valid inside transaction().
  Statement& prepare(const std::string& sql);
  long long lastInsertId() const;

  static constexpr int kSchemaVersion = 1;

 private:
  void exec(const std::string& sql);
  void createSchema();
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
  std::map<std::string, std::unique_ptr<Statement>> cache_;
};

}  // namespace pibo::server
