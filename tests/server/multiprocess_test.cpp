// Several pibo-server programs on one database: the once-a-day and balance rules under racing
// clients, and a process killed under write load. Each store the server speaks is tried.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "support/PgCluster.h"
#include "support/ServerProcess.h"
#include "support/StoreTest.h"

using namespace pibo::server;
using namespace pibo::server::testing;

namespace {

// Monday 2027-01-04 07:00 in UTC+8: inside the morning exercise window.
constexpr long long kMondayMorning = 1799017200;

class MultiProcess : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    if (GetParam() == Store::Postgres) {
      pg_ = std::make_unique<ScratchPostgres>();
      db_ = pg_->url();
    } else {
      db_ = (scratch_.dir / "state.db").string();
    }
  }

  // A started process on the shared database, its clock frozen on the Monday morning.
  std::unique_ptr<ServerProcess> process() {
    auto p = std::make_unique<ServerProcess>(std::vector<std::string>{"--db", db_, "--threads", "16"});
    EXPECT_NE(p->start(), 0) << p->output();
    EXPECT_FALSE(p->admin("clock", {{"time", kMondayMorning}, {"frozen", true}}).is_null());
    return p;
  }

  TestServer scratch_;  // only for its temporary folder
  std::unique_ptr<ScratchPostgres> pg_;
  std::string db_;
};

// Marks of the pcoin events of an account, as the database holds them, and how often each.
std::map<std::string, int> appliedMarks(const ServerProcess& p, const std::string& mobile) {
  httplib::Client c("127.0.0.1", p.port());
  auto r = c.Get("/__admin/account?mobile=" + mobile + "&events=100000");
  std::map<std::string, int> applied;
  if (!r || r->status != 200) return applied;
  Json events = Json::parse(r->body)["data"]["events"];
  for (const auto& e : events)
    if (e["kind"] == "pcoin") applied[e["data"]["type"].get<std::string>()]++;
  return applied;
}

// Replies that are neither a success nor a refusal of the rules, kept for the failure message.
struct Odd {
  std::mutex mutex;
  std::vector<std::string> replies;
  void note(const std::string& what) {
    std::lock_guard lock(mutex);
    if (replies.size() < 10) replies.push_back(what);
  }
};

}  // namespace

TEST_P(MultiProcess, DailyAndBalanceRulesHoldForClientsRacingThroughTwoProcesses) {
  auto a = process();
  auto b = process();
  ASSERT_TRUE(a->port() && b->port());
  const std::string mobile = "13700000001";
  ASSERT_FALSE(
      a->admin("account", {{"mobile", mobile}, {"token", "race-token"}, {"pcoin", 3}, {"power", 40}}).is_null());

  struct Step {
    std::string path;
    Fields fields;
  };
  const std::vector<Step> steps = {
      {"/apinew/Eat", {{"token", "race-token"}}},
      {"/apinew/SignIn", {{"token", "race-token"}, {"faceId", "2"}}},
      {"/api/UpdatePcoin", {{"token", "race-token"}, {"pcoin", "-1"}, {"type", "0"}}},
      {"/apinew/WaitInteract", {{"token", "race-token"}}},
  };
  constexpr int kClients = 16;
  constexpr int kRounds = 4;
  std::map<std::string, std::atomic<int>> ok;
  for (const auto& s : steps) ok[s.path] = 0;
  std::atomic<int> exercises{0};
  Odd odd;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int r = 0; r < kRounds; ++r) {
        for (size_t k = 0; k < steps.size(); ++k) {
          const Step& s = steps[(k + static_cast<size_t>(c)) % steps.size()];
          const ServerProcess& via = (c + r + static_cast<int>(k)) % 2 ? *a : *b;
          Reply rep = via.post(s.path, s.fields);
          Json j = rep.json();
          if (rep.status != 200 || !j.is_object() || !j.contains("code")) {
            odd.note(s.path + " -> " + std::to_string(rep.status) + " " + rep.body.substr(0, 200));
            continue;
          }
          if (j["code"] == 200) {
            ok[s.path]++;
            if (s.path == "/apinew/WaitInteract" && j["data"]["details"].value("condition", "") == "1_1") exercises++;
          } else if (j["code"] != 400) {
            odd.note(s.path + " -> " + rep.body.substr(0, 200));
          }
        }
      }
    });
  }
  for (auto& t : clients) t.join();

  EXPECT_TRUE(odd.replies.empty()) << odd.replies.size() << " odd replies, first: " << odd.replies.front();
  EXPECT_EQ(ok["/apinew/Eat"], 5);
  EXPECT_EQ(ok["/apinew/SignIn"], 1);
  EXPECT_EQ(exercises, 1);  // the morning exercise is offered once a day
  int spent = ok["/api/UpdatePcoin"];
  EXPECT_GE(spent, 3);
  EXPECT_LE(spent, 3 + 5);
  // Both processes read the same state, and it is what the acknowledged requests made of it.
  for (const ServerProcess* p : {a.get(), b.get()}) {
    Json st = p->state(mobile);
    ASSERT_TRUE(st.is_object());
    EXPECT_EQ(st["pcoin"], 3 + 5 - spent);
    EXPECT_EQ(st["power"], 40 + 2 - 5);
    EXPECT_EQ(st["eatenToday"], 5);
    EXPECT_EQ(st["signedInToday"], true);
  }
}

TEST_P(MultiProcess, KillingOneProcessUnderWriteLoadLosesNoAcknowledgedWrite) {
  auto a = process();
  auto b = process();
  ASSERT_TRUE(a->port() && b->port());
  const std::string mobile = "13700000002";
  ASSERT_FALSE(a->admin("account", {{"mobile", mobile}, {"token", "kill-token"}, {"pcoin", 0}}).is_null());

  // Every write carries its own mark (in "type"), so that the database shows which were applied.
  constexpr int kClients = 8;
  constexpr int kWritesEach = 60;
  constexpr int kKillAfter = 120;  // acknowledged writes before the kill
  std::mutex mutex;
  std::set<std::string> acked, unknown;
  std::atomic<int> ackedCount{0};
  std::atomic<int> servedAfterKill{0};
  std::atomic<int> failedOnB{0};
  std::atomic<bool> killed{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      bool aGone = false;
      for (int i = 0; i < kWritesEach; ++i) {
        std::string mark = "w" + std::to_string(c) + "-" + std::to_string(i);
        bool toA = !aGone && (c + i) % 2 == 0;
        bool wasKilled = killed;
        Reply rep = (toA ? *a : *b).post("/api/UpdatePcoin", {{"token", "kill-token"}, {"pcoin", "1"}, {"type", mark}});
        Json j = rep.json();
        std::lock_guard lock(mutex);
        if (rep.status == 200 && j.is_object() && j["code"] == 200) {
          acked.insert(mark);
          if (wasKilled && !toA) servedAfterKill++;
          if (++ackedCount == kKillAfter && !killed.exchange(true)) a->kill9();
        } else {
          unknown.insert(mark);  // no answer: it may or may not have been applied
          if (!toA) failedOnB++;
          if (toA) aGone = true;  // as a load balancer would, the client moves to the other process
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  ASSERT_TRUE(killed);
  EXPECT_FALSE(a->running());
  EXPECT_GT(servedAfterKill, 0);
  EXPECT_TRUE(b->running());
  EXPECT_EQ(failedOnB, 0);  // the other process served on

  Json st = b->state(mobile);
  ASSERT_TRUE(st.is_object());
  auto applied = appliedMarks(*b, mobile);
  for (const auto& [mark, n] : applied) {
    EXPECT_EQ(n, 1) << mark << " applied more than once";
    EXPECT_TRUE(acked.count(mark) || unknown.count(mark)) << mark << " was never sent";
  }
  for (const auto& m : acked) EXPECT_EQ(applied.count(m), 1u) << "acknowledged write " << m << " lost";
  EXPECT_EQ(st["pcoin"], static_cast<long long>(applied.size()));
}

TEST_P(MultiProcess, FailedParentSignInsThroughOneProcessSlowTheOther) {
  auto a = process();
  auto b = process();
  ASSERT_TRUE(a->port() && b->port());
  const std::string mobile = "13700000003";
  ASSERT_FALSE(a->admin("account", {{"mobile", mobile}, {"password", "child-pw"}}).is_null());
  auto post = [&](const ServerProcess& p, const Fields& f, const std::string& path = "/parent/login") {
    return p.post(path, f, {{"Origin", "http://127.0.0.1:" + std::to_string(p.port())}}).status;
  };
  ASSERT_EQ(
      post(*a, {{"mobile", mobile}, {"child_password", "child-pw"}, {"new_password", "parent-pw"}}, "/parent/setup"),
      303);
  Fields wrong = {{"mobile", mobile}, {"password", "nope"}};
  Fields right = {{"mobile", mobile}, {"password", "parent-pw"}};
  // Failures spread over both processes add up: an attacker gains nothing by alternating.
  EXPECT_EQ(post(*a, wrong), 401);
  EXPECT_EQ(post(*b, wrong), 401);
  EXPECT_EQ(post(*a, wrong), 401);
  EXPECT_EQ(post(*b, right), 429);
  EXPECT_EQ(post(*a, right), 429);
  for (const ServerProcess* p : {a.get(), b.get()}) p->admin("clock", {{"time", kMondayMorning + 1}, {"frozen", true}});
  EXPECT_EQ(post(*b, right), 303);
  // A success clears the count for every process.
  EXPECT_EQ(post(*a, wrong), 401);
  EXPECT_EQ(post(*b, wrong), 401);
  EXPECT_EQ(post(*a, right), 303);
}

PIBO_ON_BOTH_STORES(MultiProcess);

namespace {

// Tests that stop or copy the database itself: a PostgreSQL of their own, not the run's shared one.
class OwnPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pg_.start()) GTEST_SKIP() << "PostgreSQL cannot be started here: " << pg_.why();
  }
  std::unique_ptr<ServerProcess> process(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--db", pg_.url(), "--threads", "16"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto p = std::make_unique<ServerProcess>(args);
    EXPECT_NE(p->start(), 0) << p->output();
    return p;
  }
  PgCluster pg_;
};

}  // namespace

TEST_F(OwnPostgres, DatabaseRestartUnderLoadAnswers503MeanwhileAndNeverAWrongBalance) {
  auto a = process();
  auto b = process();
  ASSERT_TRUE(a->port() && b->port());
  const std::string mobile = "13700000004";
  ASSERT_FALSE(a->admin("account", {{"mobile", mobile}, {"token", "restart-token"}, {"pcoin", 0}}).is_null());
  auto write = [&](const ServerProcess& p, const std::string& mark) {
    return p.post("/api/UpdatePcoin", {{"token", "restart-token"}, {"pcoin", "1"}, {"type", mark}});
  };

  std::mutex mutex;
  std::set<std::string> acked, unknown;
  std::vector<std::string> wrong;  // replies other than a success or a 503
  std::atomic<bool> done{false};
  std::atomic<int> ackedCount{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 6; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; !done; ++i) {
        std::string mark = "r" + std::to_string(c) + "-" + std::to_string(i);
        Reply rep = write((c + i) % 2 ? *a : *b, mark);
        Json j = rep.json();
        std::lock_guard lock(mutex);
        if (rep.status == 200 && j.is_object() && j["code"] == 200) {
          acked.insert(mark);
          ackedCount++;
        } else {
          unknown.insert(mark);
          if (rep.status != 503 && wrong.size() < 10) wrong.push_back(std::to_string(rep.status) + " " + rep.body);
        }
      }
    });
  }
  auto waitForAcks = [&](int more) {
    int target = ackedCount + more;
    for (int i = 0; i < 3000 && ackedCount < target; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ackedCount >= target;
  };
  EXPECT_TRUE(waitForAcks(50));
  ASSERT_TRUE(pg_.stopPrimary());
  // While it is down both processes say so with 503, and go on running.
  EXPECT_EQ(write(*a, "down-a").status, 503);
  EXPECT_EQ(write(*b, "down-b").status, 503);
  ASSERT_TRUE(pg_.startPrimary());
  // Both reconnect by themselves.
  for (const ServerProcess* p : {a.get(), b.get()}) {
    int status = 0;
    for (int i = 0; i < 600 && status != 200; ++i) {
      status = write(*p, "up-" + std::to_string(p->port()) + "-" + std::to_string(i)).status;
      if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, 200) << "no reconnection";
  }
  EXPECT_TRUE(waitForAcks(50));
  done = true;
  for (auto& t : clients) t.join();

  EXPECT_TRUE(wrong.empty()) << wrong.size() << " replies neither a success nor 503, first: " << wrong.front();
  auto applied = appliedMarks(*b, mobile);
  for (const auto& [mark, n] : applied) EXPECT_EQ(n, 1) << mark << " applied more than once";
  for (const auto& m : acked) EXPECT_EQ(applied.count(m), 1u) << "acknowledged write " << m << " lost";
  EXPECT_EQ(applied.count("down-a") + applied.count("down-b"), 0u);
  // The balance is exactly what the stored writes made of it.
  EXPECT_EQ(b->state(mobile)["pcoin"], static_cast<long long>(applied.size()));
}

TEST_F(OwnPostgres, ConnectionPoolHasABoundAndAWaitTimeout) {
  auto a = process({"--db-connections", "2", "--db-wait-ms", "300"});
  ASSERT_TRUE(a->port());
  const std::string mobile = "13700000005";
  ASSERT_FALSE(a->admin("account", {{"mobile", mobile}, {"token", "pool-token"}, {"pcoin", 0}}).is_null());
  auto write = [&] { return a->post("/api/UpdatePcoin", {{"token", "pool-token"}, {"pcoin", "1"}}).status; };
  const std::string ours = "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'pibo-server'";
  auto waitFor = [&](const std::string& query, const std::string& value) {
    for (int i = 0; i < 1000; ++i) {
      if (pg_.sql(query) == value) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };

  // Many clients at once never open more than the bound.
  std::vector<std::thread> clients;
  std::atomic<int> ok{0};
  for (int c = 0; c < 16; ++c)
    clients.emplace_back([&] {
      for (int i = 0; i < 10; ++i) ok += write() == 200;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok, 160);  // they waited their turn, well within the wait
  EXPECT_EQ(pg_.sql(ours), "2");

  // Another session holds the account's row: two writes take both connections and wait on it.
  FILE* holder = pg_.session();
  ASSERT_NE(holder, nullptr);
  fputs(("BEGIN; SELECT id FROM accounts WHERE mobile = '" + mobile + "' FOR UPDATE;\n").c_str(), holder);
  fflush(holder);
  ASSERT_TRUE(waitFor("SELECT count(*) FROM pg_locks WHERE locktype = 'transactionid' AND granted", "1"));
  std::vector<std::thread> blocked;
  std::atomic<int> blockedOk{0};
  for (int c = 0; c < 2; ++c) blocked.emplace_back([&] { blockedOk += write() == 200; });
  ASSERT_TRUE(waitFor(ours + " AND wait_event_type = 'Lock'", "2"));
  // The next one finds no connection free within the wait: 503, not a hang.
  EXPECT_EQ(write(), 503);
  fputs("COMMIT;\n", holder);
  pclose(holder);
  for (auto& t : blocked) t.join();
  EXPECT_EQ(blockedOk, 2);
  EXPECT_EQ(write(), 200);
  EXPECT_EQ(a->state(mobile)["pcoin"], 160 + 2 + 1);
}

TEST_F(OwnPostgres, ReadsGoToTheReplicaYetAClientReadsItsOwnWrites) {
  ASSERT_TRUE(pg_.startReplica()) << pg_.why();
  auto b = process();  // writes that the other process does not know of
  auto a = process({"--db-read", pg_.replicaUrl()});
  ASSERT_TRUE(a->port() && b->port());
  for (const char* m : {"13700000006", "13700000007"})
    ASSERT_FALSE(b->admin("account", {{"mobile", m}, {"token", std::string("tk") + m}, {"pcoin", 1}}).is_null());
  auto coins = [](const ServerProcess& p, const std::string& mobile) {
    return p.post("/api/UserInfo", {{"token", "tk" + mobile}}).json()["data"].value("pcoin", "");
  };
  auto onReplica = [&](const std::string& query, const std::string& value) {
    for (int i = 0; i < 1500; ++i) {
      if (pg_.sql(query, true) == value) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  ASSERT_TRUE(onReplica("SELECT count(*) FROM accounts WHERE mobile IN ('13700000006', '13700000007')", "2"));
  // The replica stops applying the primary's log: from now on it is behind.
  ASSERT_EQ(pg_.sql("SELECT pg_wal_replay_pause()", true), "");

  ASSERT_EQ(b->post("/api/UpdatePcoin", {{"token", "tk13700000006"}, {"pcoin", "10"}}).json()["data"], 11);
  EXPECT_EQ(coins(*a, "13700000006"), "1");  // a plain read is the replica's
  ASSERT_EQ(a->post("/api/UpdatePcoin", {{"token", "tk13700000007"}, {"pcoin", "5"}}).json()["data"], 6);
  EXPECT_EQ(coins(*a, "13700000007"), "6");  // but this process's own write is read back from the primary

  pg_.sql("SELECT pg_wal_replay_resume()", true);
  EXPECT_TRUE(onReplica("SELECT pcoin FROM accounts WHERE mobile = '13700000006'", "11"));
  EXPECT_EQ(coins(*a, "13700000006"), "11");
}
