/*
 * Gives each ScratchPostgres a database of its own: the constructor creates it through adminExec
 * and derives a URL that points to it, and the destructor drops it again. testPostgresUrl() is the
 * source for both, and its answer also decides whether SetUp skips the PostgreSQL half of a suite.
 */
#include "StoreTest.h"

#include <libpq-fe.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace pibo::server::testing {

std::optional<std::string> testPostgresUrl() {
  std::ifstream in(PIBO_TEST_POSTGRES_URL_FILE);
  std::string url;
  if (!std::getline(in, url) || url.empty()) return std::nullopt;
  return url;
}

void ScratchPostgres::adminExec(const std::string& sql) {
  auto admin = testPostgresUrl();
  if (!admin) throw std::runtime_error("no PostgreSQL for the tests");
  PGconn* c = PQconnectdb(admin->c_str());
  std::string error;
  if (PQstatus(c) != CONNECTION_OK) {
    error = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) error = PQresultErrorMessage(r);
    PQclear(r);
  }
  // The message texts belong to libpq, so they are copied into error first, and the throw waits
  // until the result and the connection are released.
  PQfinish(c);
  if (!error.empty()) throw std::runtime_error(sql + ": " + error);
}

ScratchPostgres::ScratchPostgres() {
  std::random_device rd;
  name_ = "pibo_test_" + std::to_string(rd()) + "_" + std::to_string(rd());
  adminExec("CREATE DATABASE " + name_);
  // The instance's URL with this database in place of the superuser's own.
  url_ = *testPostgresUrl();
  size_t path = url_.find('/', url_.find("://") + 3);
  size_t end = url_.find('?', path);
  url_.replace(path + 1, (end == std::string::npos ? url_.size() : end) - path - 1, name_);
}

ScratchPostgres::~ScratchPostgres() {
  try {
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
    adminExec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

void StoreTest::SetUp() {
  if (GetParam() == Store::Postgres && !testPostgresUrl())
    GTEST_SKIP() << "no PostgreSQL for the tests: the server.postgres_start test says why";
}

std::string storeName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::Postgres ? "Postgres" : "Sqlite";
}

void PrintTo(Store store, std::ostream* out) { *out << (store == Store::Postgres ? "Postgres" : "Sqlite"); }

}  // namespace pibo::server::testing
