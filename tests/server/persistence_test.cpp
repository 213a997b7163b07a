// Lasting state: the database across restarts, the seed file and the demo account.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "server/Database.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

namespace {

// Replaces what the file held before, which lets a test write a second seed to the same path.
// Binary mode keeps line ends as given.
void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Only gives the suite its own name. The tests create their servers themselves, because options
// such as the seed file or the database path have to be set before start().
class Persistence : public StoreTest {};

}  // namespace

TEST_P(Persistence, StateSurvivesARestartOnTheSameDatabase) {
  TestServer srv(GetParam());
  srv.start();
  // The starting values for the sums further down.
  std::string t = srv.account("13600000001", {{"pcoin", 30}, {"power", 4}});
  EXPECT_EQ(srv.post("/apinew/Eat", {{"token", t}}).json()["code"], 200);
  EXPECT_EQ(srv.post("/apinew/SignIn", {{"token", t}, {"faceId", "4"}}).json()["code"], 200);
  EXPECT_EQ(srv.post("/api/UpdatePcoin", {{"token", t}, {"pcoin", "-7"}, {"type", "0"}}).json()["code"], 200);
  EXPECT_EQ(srv.post("/api/SetNoviceGuide", {{"token", t}, {"main", "1"}}).json()["code"], 200);
  // SQLite keeps this file beside the database while it is open in WAL mode, so it has to be
  // looked for before the server stops.
  if (GetParam() == Store::Sqlite) EXPECT_TRUE(std::filesystem::exists(srv.options.dbPath + "-wal"));  // WAL mode
  // Taken as a whole, so that a field lost in the restart shows up even if no line below names it.
  Json before = srv.post("/apinew/UserGetUserFirst", {{"token", t}}).json()["data"];

  srv.restart();
  Json after = srv.post("/apinew/UserGetUserFirst", {{"token", t}}).json()["data"];
  EXPECT_EQ(after, before);
  // The route sends price as a number and power as text, and the JSON comparison tells 5 from "5".
  EXPECT_EQ(after["price"], 28);   // 30 + 5 from the sign-in - 7
  EXPECT_EQ(after["power"], "5");  // 4 - 1 eaten + 2 from the sign-in
  EXPECT_EQ(after["powerEat"], 1);
  EXPECT_EQ(after["qiandao"], 1);
  // A second sign-in on the same day is refused, so the day of the first one was stored as well.
  EXPECT_EQ(srv.post("/apinew/SignIn", {{"token", t}, {"faceId", "4"}}).json()["code"], 400);
  EXPECT_EQ(srv.post("/api/GetNoviceGuide", {{"token", t}}).json()["data"]["main"], "1");
}

// Reads the seeded values back through the app's own routes, then changes the child and restarts
// with the same seed file still set. Services and settings apply again, while the existing account
// keeps its progress.
TEST_P(Persistence, SeedCreatesAccountsOnceAndSetsServicesAndSettings) {
  TestServer srv(GetParam());
  writeFile(srv.dir / "seed.json", R"({
    "services": {"youdao": {"appKey": "seedkey", "appSecret": "seedsecret"}},
    "settings": {"adrVersion": "2.0.1", "recognInterval": 9, "signInCoins": 3,
                 "customSchools": [{"schoolname": "育才小学", "suffixurl": "yucai"}]},
    "accounts": [{"mobile": "13600000002", "token": "seedtoken", "pcoin": 50, "level": 5,
                  "profile": {"schoolName": "育才小学"}}]
  })");
  srv.options.seedFile = (srv.dir / "seed.json").string();
  srv.start();
  EXPECT_EQ(srv.get("/api.php/Index/getYDInfo").json()["data"][0]["value"], "seedkey");
  EXPECT_EQ(srv.get("/api.php/Index/version").json()["data"]["adrVersion"], "2.0.1");
  EXPECT_EQ(srv.get("/api.php/Question/getBDRecognInterval").json()["data"], 9);
  EXPECT_EQ(srv.get("/api/Customschool").json()["customschool"][0]["suffixurl"], "yucai");
  // No demo account when the seed names accounts.
  EXPECT_EQ(srv.post("/api/UserInfo", {{"token", "pibo-demo-token"}}).json()["code"], -200);
  // A custom-school child may reach level 6.
  EXPECT_EQ(srv.post("/api/UpdateAttr", {{"token", "seedtoken"}, {"level", "6"}}).json()["code"], 200);
  // The reply carries the new balance, 50 - 10.
  EXPECT_EQ(srv.post("/api/UpdatePcoin", {{"token", "seedtoken"}, {"pcoin", "-10"}}).json()["data"], 40);

  srv.restart();  // the seed does not overwrite what the child did
  // 40 and not the seed's 50; the level below is likewise 6 and not 5.
  EXPECT_EQ(srv.state("13600000002")["pcoin"], 40);
  EXPECT_EQ(srv.state("13600000002")["level"], 6);
  // The 3 is signInCoins from the seed, still in force after the restart. Without a seed a sign-in
  // gives 5, as in the restart test above.
  EXPECT_EQ(srv.post("/apinew/SignIn", {{"token", "seedtoken"}, {"faceId", "1"}}).json()["data"]["qiandao"][0]["num"],
            3);
}

// Starts without a seed, which is when the demo account is created. The second start finds that
// account in the database and gives it the new token, so the old one must stop working.
TEST_P(Persistence, DemoAccountTokenIsConfigurable) {
  TestServer srv(GetParam());
  srv.start();
  EXPECT_NE(srv.post("/api/UserInfo", {{"token", "pibo-demo-token"}}).body.find("SUCCESS"), std::string::npos);
  EXPECT_NE(srv.post("/api/GetToken", {{"mobile", "13800000000"}, {"password", "pibo1234"}}).body.find("SUCCESS"),
            std::string::npos);
  // The token option is taken up at start, so the server is stopped before it changes.
  srv.stop();
  srv.options.demoToken = "mytoken42";
  srv.start();
  EXPECT_NE(srv.post("/api/UserInfo", {{"token", "mytoken42"}}).body.find("SUCCESS"), std::string::npos);
  EXPECT_EQ(srv.post("/api/UserInfo", {{"token", "pibo-demo-token"}}).json()["code"], -200);
}

// Each part spoils one thing and expects start() to throw instead of running on with half of its
// state.
TEST_P(Persistence, UnusableDatabaseOrSeedStopsTheStart) {
  TestServer bad(GetParam());
  // A folder that is not there; a database that is not there (on an instance that is).
  bad.options.dbPath = GetParam() == Store::Sqlite
                           ? (bad.dir / "missing" / "state.db").string()
                           : "postgres://postgres@/pibo_missing_db?host=" +
                                 testPostgresUrl()->substr(testPostgresUrl()->find("host=") + 5);
  EXPECT_THROW(bad.start(), std::runtime_error);

  TestServer seed(GetParam());
  writeFile(seed.dir / "seed.json", "{ not json");
  seed.options.seedFile = (seed.dir / "seed.json").string();
  EXPECT_THROW(seed.start(), std::runtime_error);
  // Parses as JSON this time, so the refusal comes from the account's values.
  writeFile(seed.dir / "seed.json", R"({"accounts": [{"mobile": "1", "hp": 500}]})");
  EXPECT_THROW(seed.start(), std::runtime_error);

  TestServer busy(GetParam());
  // Returns the port in use. The server stays in scope and keeps holding it while the second one
  // tries to bind.
  int port = busy.start();
  TestServer second;
  second.options.port = port;
  EXPECT_THROW(second.start(), std::runtime_error);
}

// Loads the seed from the source tree, so an edit there that breaks the format or drops one of
// these accounts fails here.
TEST_P(Persistence, ShippedSeedFileLoads) {
  TestServer srv(GetParam());
  srv.options.seedFile = std::string(PIBO_SOURCE_DIR) + "/config/server/seed.json";
  srv.start();
  for (const std::string token : {"pibo-demo-token", "pibo-exp-token", "pibo-school-token", "pibo-away-token"})
    EXPECT_NE(srv.post("/api/UserInfo", {{"token", token}}).body.find("SUCCESS"), std::string::npos) << token;
  EXPECT_GT(srv.post("/apinew/UserGetUserFirst", {{"token", "pibo-exp-token"}}).json()["data"]["exp_time"], 259000);
  // This route sends hp as text, so the expected value is a string.
  EXPECT_EQ(srv.post("/apinew/GetLoginFreq", {{"token", "pibo-away-token"}}).json()["data"]["hp"], "60");
}

// The order in the source does not matter: GoogleTest combines tests and parameters when the run
// begins, so the TEST_P below is covered too.
PIBO_ON_BOTH_STORES(Persistence);

// Looks into the database directly through Database while the server is stopped, then pretends
// that a newer program has been there.
TEST_P(Persistence, SchemaVersionIsRecordedOnceAndANewerOneStopsTheStart) {
  TestServer srv(GetParam());
  srv.start();
  srv.restart();  // a second start applies nothing again
  srv.stop();
  auto db = Database::open(srv.options.dbPath);
  // Returns the recorded versions in ascending order. Duplicates are kept, so a version applied
  // twice would be seen.
  auto versions = [&] {
    std::vector<long long> out;
    db->read([&] {
      auto& s = db->prepare("SELECT version FROM schema_version ORDER BY version");
      while (s.step()) out.push_back(s.integer(0));
    });
    return out;
  };
  // With a kSchemaVersion of 3 this would be 1, 2, 3. Comparing the full list catches a skipped or
  // repeated version, which the highest number alone would hide.
  std::vector<long long> each;  // every version once, in order
  for (long long v = 1; v <= Database::kSchemaVersion; ++v) each.push_back(v);
  EXPECT_EQ(versions(), each);
  db->transaction([&] {
    // One above what the code knows. The placeholder index counts from 1.
    db->prepare("INSERT INTO schema_version(version, applied) VALUES(?, 0)")
        .bind(1, Database::kSchemaVersion + 1)
        .run();
  });
  // Gives up the test's own connection first, so that the server meets the database with nobody
  // else on it.
  db.reset();
  EXPECT_THROW(srv.start(), std::runtime_error);
}

// A file written before versions were recorded: its tables and its children are taken as they are.
TEST(PersistenceOfOldFiles, FileWithoutSchemaVersionKeepsItsAccounts) {
  // A plain TEST with the default store, because the old file is a SQLite one.
  TestServer srv;
  sqlite3* raw = nullptr;
  // The file is created with the bare SQLite library before start(), so that the server finds
  // tables it did not make itself.
  ASSERT_EQ(sqlite3_open(srv.options.dbPath.c_str(), &raw), SQLITE_OK);
  // Has the tables but no schema_version, and one account without a token or password, holding 77
  // coins. Its mobile is the demo account's.
  const char* old = R"SQL(
    CREATE TABLE accounts (id INTEGER PRIMARY KEY, token_hash TEXT UNIQUE, mobile TEXT UNIQUE,
      password_hash TEXT NOT NULL DEFAULT '', profile TEXT NOT NULL DEFAULT '{}', hp REAL NOT NULL DEFAULT 100,
      mp REAL NOT NULL DEFAULT 100, sp REAL NOT NULL DEFAULT 0, op REAL NOT NULL DEFAULT 0, ep REAL NOT NULL DEFAULT 100,
      level INTEGER NOT NULL DEFAULT 1, pcoin INTEGER NOT NULL DEFAULT 0, power INTEGER NOT NULL DEFAULT 0,
      level_up REAL NOT NULL DEFAULT 0, eat_day TEXT NOT NULL DEFAULT '', eat_count INTEGER NOT NULL DEFAULT 0,
      signin_day TEXT NOT NULL DEFAULT '', signin_total INTEGER NOT NULL DEFAULT 0, exp_end INTEGER NOT NULL DEFAULT 0,
      last_seen INTEGER NOT NULL DEFAULT 0, habit_count INTEGER NOT NULL DEFAULT 0, guide TEXT NOT NULL DEFAULT '{}',
      question_index INTEGER NOT NULL DEFAULT 0, interact_index INTEGER NOT NULL DEFAULT 0,
      aisay_day TEXT NOT NULL DEFAULT '', buy_day TEXT NOT NULL DEFAULT '', touch_day TEXT NOT NULL DEFAULT '',
      touch_count INTEGER NOT NULL DEFAULT 0, psy_day TEXT NOT NULL DEFAULT '', activity_day TEXT NOT NULL DEFAULT '',
      activity_done TEXT NOT NULL DEFAULT '', created INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE events (id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
      time INTEGER NOT NULL, kind TEXT NOT NULL, data TEXT NOT NULL DEFAULT '{}');
    CREATE TABLE parent_accounts (account_id INTEGER PRIMARY KEY, password_hash TEXT NOT NULL DEFAULT '',
      daily_limit INTEGER NOT NULL DEFAULT 0);
    INSERT INTO accounts(mobile, pcoin) VALUES('13800000000', 77);
    PRAGMA user_version=1;
  )SQL";
  ASSERT_EQ(sqlite3_exec(raw, old, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  // Closed before the server opens the same file.
  sqlite3_close(raw);
  // The account has no token, so the start has to give it this one; the request below depends on
  // that.
  srv.options.demoToken = "old-file-token";
  srv.start();
  // Still 77, so the row was adopted and not replaced by a fresh demo account. Spending 7 then
  // leaves 70, which shows that the old table can be written as well.
  EXPECT_EQ(srv.state("13800000000")["pcoin"], 77);
  EXPECT_EQ(srv.post("/api/UpdatePcoin", {{"token", "old-file-token"}, {"pcoin", "-7"}, {"type", "0"}}).json()["data"],
            70);
}
