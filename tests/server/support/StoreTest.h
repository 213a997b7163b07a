#pragma once
// The server's suites run once on each store: SQLite in a temporary file and PostgreSQL in a
// database of its own on the run's private instance (started by the server.postgres_start test).
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace pibo::server::testing {

enum class Store { Sqlite, Postgres };

// The superuser URL of the run's PostgreSQL; none where it could not start.
std::optional<std::string> testPostgresUrl();

// A fresh, empty database on that instance, dropped with this.
class ScratchPostgres {
 public:
  ScratchPostgres();
  ~ScratchPostgres();
  ScratchPostgres(const ScratchPostgres&) = delete;
  ScratchPostgres& operator=(const ScratchPostgres&) = delete;
  const std::string& url() const { return url_; }
  // Runs SQL as the superuser on the instance (not inside this database).
  static void adminExec(const std::string& sql);

 private:
  std::string name_;
  std::string url_;
};

// Fixture of a suite that runs on both stores; the PostgreSQL half skips without an instance.
class StoreTest : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override;
};

std::string storeName(const ::testing::TestParamInfo<Store>& info);
// Names the store in gtest's output (and so in the CTest names).
void PrintTo(Store store, std::ostream* out);

}  // namespace pibo::server::testing

// Runs every TEST_P of the suite on SQLite and on PostgreSQL.
#define PIBO_ON_BOTH_STORES(Suite)                                                                         \
  INSTANTIATE_TEST_SUITE_P(                                                                                \
      Stores, Suite,                                                                                       \
      ::testing::Values(::pibo::server::testing::Store::Sqlite, ::pibo::server::testing::Store::Postgres), \
      ::pibo::server::testing::storeName)
