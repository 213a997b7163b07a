// The database under load: the write-ahead log stays small while readers and writers run, and the
// daily and balance rules hold when many requests race on one account, on either store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "server/AccountStore.h"
#include "server/Database.h"
#include "server/PostgresDatabase.h"
#include "server/SqliteDatabase.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

TEST(Storage, WriteAheadLogStaysSmallUnderSustainedWrites) {
  TestServer scratch;  // only for its temporary folder
  const std::string path = (scratch.dir / "wal.db").string();
  SqliteDatabase db(path);
  AccountStore store(db);
  constexpr int kWriters = 2;
  constexpr int kWritesEach = 50000;  // 100,000 in all
  constexpr std::uintmax_t kLimit = 8 * 1024 * 1024;
  std::vector<std::string> tokens;
  for (int i = 0; i < kWriters; ++i) {
    Account a;
    a.mobile = "1370000000" + std::to_string(i);
    tokens.push_back("wal-token-" + std::to_string(i));
    store.put(a, tokens.back(), "");
  }

  std::atomic<std::uintmax_t> largest{0};
  std::atomic<bool> writing{true}, tooLarge{false};
  auto sample = [&] {
    std::error_code ec;
    std::uintmax_t n = std::filesystem::file_size(path + "-wal", ec);
    if (ec) return;
    std::uintmax_t seen = largest.load();
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {}
    if (n > kLimit) tooLarge = true;  // stop early: the log would only grow further
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kWritesEach && !tooLarge; ++i) {
        store.modify(tokens[static_cast<size_t>(w)], 1700000000 + i, [&](Account& a, AccountStore::Tx& tx) {
          a.pcoin += 1;
          tx.addEvent("pcoin", {{"change", 1}, {"balance", a.pcoin}});
        });
        if (i % 1000 == 0) sample();
      }
    });
  }
  std::vector<std::thread> readers;
  std::atomic<long long> reads{0};
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&, r] {
      while (writing) {
        EXPECT_TRUE(store.byToken(tokens[static_cast<size_t>(r)]).has_value());
        ++reads;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  for (auto& t : threads) t.join();
  writing = false;
  for (auto& t : readers) t.join();
  sample();

  EXPECT_FALSE(tooLarge);
  EXPECT_LT(largest.load(), kLimit) << "largest log: " << largest.load() << " bytes";
  EXPECT_GT(reads.load(), 0);
  long long coins = 0;
  for (const auto& t : tokens) coins += store.byToken(t)->pcoin - Account().pcoin;
  EXPECT_EQ(coins, kWriters * kWritesEach);
}

namespace {

class StoreRaces : public StoreTest {};

}  // namespace

TEST_P(StoreRaces, RequestsRacingOnOneAccountKeepTheDailyAndBalanceRules) {
  TestServer srv(GetParam());
  srv.start();
  srv.admin("clock", {{"time", 1709604000}, {"frozen", true}});  // a Tuesday 10:00 in UTC+8
  constexpr int kClients = 24;
  struct Race {
    const char* what;
    Json state;
    const char* path;
    Fields fields;
    int successes;
    Json after;  // fields of the account's state once all are done
  } races[] = {
      {"five feedings a day", {{"power", 100}}, "/apinew/Eat", {}, 5, {{"power", 95}, {"eatenToday", 5}}},
      {"one sign-in a day",
       {{"pcoin", 0}, {"power", 0}},
       "/apinew/SignIn",
       {{"faceId", "2"}},
       1,
       {{"signinTotal", 1}, {"pcoin", 5}, {"power", 2}}},
      {"coins never below zero",
       {{"pcoin", 30}},
       "/api/UpdatePcoin",
       {{"pcoin", "-7"}, {"type", "0"}},
       4,
       {{"pcoin", 2}}},
  };
  int n = 0;
  for (const auto& race : races) {
    std::string mobile = "1350000000" + std::to_string(n++);
    std::string token = srv.account(mobile, race.state);
    Fields fields = race.fields;
    fields.emplace_back("token", token);
    std::atomic<int> ready{0}, succeeded{0}, failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        auto client = srv.client();
        std::string body = TestServer::formEncode(fields);
        ++ready;
        while (ready < kClients) std::this_thread::yield();  // all at once
        auto r = client->Post(race.path, body, "application/x-www-form-urlencoded");
        Json j = r ? Json::parse(r->body, nullptr, false) : Json();
        if (r && r->status == 200 && j.is_object() && j["code"] == 200)
          ++succeeded;
        else if (r && r->status == 200 && j.is_object() && j["code"] != 200)
          ++failed;
      });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(succeeded.load(), race.successes) << race.what;
    EXPECT_EQ(succeeded + failed, kClients) << race.what << ": every request has a proper answer";
    Json state = srv.state(mobile);
    for (const auto& [k, v] : race.after.items()) EXPECT_EQ(state[k], v) << race.what << ": " << k;
  }
}

PIBO_ON_BOTH_STORES(StoreRaces);

// What only PostgreSQL has: writers side by side, a pool of connections, a server that may go away.
class PostgresStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testPostgresUrl()) GTEST_SKIP() << "no PostgreSQL for the tests: the server.postgres_start test says why";
    pg = std::make_unique<ScratchPostgres>();
  }
  std::unique_ptr<ScratchPostgres> pg;
};

TEST_F(PostgresStore, TransactionThatLosesADeadlockRunsAgain) {
  auto db = Database::open(pg->url());
  AccountStore store(*db);
  long long ids[2];
  for (int i = 0; i < 2; ++i) {
    Account a;
    a.mobile = "1340000000" + std::to_string(i);
    ids[i] = store.put(a, "", "").id;
  }
  // Each locks one row, waits until the other has locked its own, then wants the other's: one
  // of them is chosen to lose, and runs again once the winner has committed.
  std::atomic<int> locked{0};
  std::atomic<int> errors{0};
  auto crosswise = [&](int first) {
    try {
      db->transaction([&] {
        db->prepare("UPDATE accounts SET pcoin = pcoin + 1 WHERE id = ?").bind(1, ids[first]).run();
        ++locked;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (locked < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        db->prepare("UPDATE accounts SET pcoin = pcoin + 1 WHERE id = ?").bind(1, ids[1 - first]).run();
      });
    } catch (const std::exception& e) {
      ++errors;
      ADD_FAILURE() << e.what();
    }
  };
  std::thread a(crosswise, 0), b(crosswise, 1);
  a.join();
  b.join();
  EXPECT_EQ(errors.load(), 0);
  for (long long id : ids)
    EXPECT_EQ(store.byId(id)->pcoin, Account().pcoin + 2) << "each transaction added one to each row, once";
}

TEST_F(PostgresStore, PoolIsBoundedAndAWaitEndsAsUnavailable) {
  DatabaseLimits limits;
  limits.connections = 1;
  limits.waitMs = 200;
  auto db = Database::open(pg->url(), limits);
  AccountStore store(*db);
  std::atomic<bool> holding{false}, release{false};
  std::thread holder([&] {
    db->read([&] {
      holding = true;
      while (!release) std::this_thread::yield();
    });
  });
  while (!holding) std::this_thread::yield();
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(store.count(), DatabaseUnavailable);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::seconds(3));
  release = true;
  holder.join();
  EXPECT_EQ(store.count(), 0);  // the connection is free again
}

TEST_F(PostgresStore, UnreachableDatabaseAnswers503AndTheServerReconnects) {
  TestServer srv;
  srv.options.dbPath = pg->url();
  srv.options.dbLimits.waitMs = 1000;
  srv.start();
  std::string t = srv.account("13400000009", {{"pcoin", 10}});
  ASSERT_EQ(srv.post("/api/UpdatePcoin", {{"token", t}, {"pcoin", "-3"}, {"type", "0"}}).json()["data"], 7);

  // Its connections are cut and no new one is let in.
  std::string name = pg->url().substr(pg->url().find("pibo_test_"));
  name = name.substr(0, name.find('?'));
  ScratchPostgres::adminExec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
  ScratchPostgres::adminExec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name + "'");
  for (const auto& [path, fields] : std::vector<std::pair<std::string, Fields>>{
           {"/api/UpdatePcoin", {{"token", t}, {"pcoin", "-3"}, {"type", "0"}}}, {"/api/UserInfo", {{"token", t}}}}) {
    Reply r = srv.post(path, fields);
    EXPECT_EQ(r.status, 503) << path << ": " << r.body;
    EXPECT_EQ(r.json()["code"], 503) << path;
  }

  ScratchPostgres::adminExec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
  Reply again = srv.post("/api/UpdatePcoin", {{"token", t}, {"pcoin", "-3"}, {"type", "0"}});
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.json()["data"], 4) << "the refused change was not applied";
}

TEST(DatabaseUrl, PasswordsAreMaskedWhereverTheLocationIsShown) {
  struct Case {
    const char* location;
    const char* shown;
  } cases[] = {
      {"postgres://pibo:s3cret@db.example:5432/pibo", "postgres://pibo:***@db.example:5432/pibo"},
      {"postgresql://pibo:p@ss/w0rd@db:5432/pibo", "postgresql://pibo:***@db:5432/pibo"},
      {"postgres://pibo@db/pibo?sslmode=require&password=s3cret",
       "postgres://pibo@db/pibo?sslmode=require&password=***"},
      {"postgres://db/pibo?password=s3cret&user=pibo", "postgres://db/pibo?password=***&user=pibo"},
      {"postgres://pibo@/pibo?host=/run/postgresql", "postgres://pibo@/pibo?host=/run/postgresql"},
      {"state.db", "state.db"},
      {":memory:", ":memory:"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Database::masked(c.location), c.shown) << c.location;
    EXPECT_EQ(Database::masked(c.location).find("s3cret"), std::string::npos);
  }
  EXPECT_TRUE(Database::isPostgresUrl("postgresql://db/pibo"));
  EXPECT_FALSE(Database::isPostgresUrl("postgres.db"));
}

TEST(DatabaseUrl, PlaceholdersAreNumberedOutsideQuotedText) {
  EXPECT_EQ(PostgresDatabase::numberedPlaceholders("UPDATE t SET a = ?, b = '?', \"c?\" = ? WHERE d = ?"),
            "UPDATE t SET a = $1, b = '?', \"c?\" = $2 WHERE d = $3");
  EXPECT_EQ(PostgresDatabase::numberedPlaceholders("SELECT 'it''s ?' WHERE x = ?"), "SELECT 'it''s ?' WHERE x = $1");
}
