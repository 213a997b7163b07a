// Faults armed by tests, the request log, and a clean stop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/Secrets.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed seconds as a double. The steady clock keeps the timing bounds below unaffected when the
// system time is changed during a run.
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class FaultsTest : public ::testing::Test {
 protected:
  // The account starts with a power of 3. AFaultedRequestChangesNoState counts down from that
  // value, so changing it here breaks the checks there.
  void SetUp() override {
    srv.start();
    token = srv.account("13700000001", {{"power", 3}});
  }
  Reply userFirst() { return srv.post("/apinew/UserGetUserFirst", {{"token", token}}); }
  // The stall time goes out with every kind, though only the stall tests pass one of their own.
  // Faults that need "bytes" or "skip" call srv.admin directly.
  void arm(const std::string& path, const std::string& kind, int count, int stallMs = 2000) {
    srv.admin("fault", {{"path", path}, {"kind", kind}, {"count", count}, {"stall_ms", stallMs}});
  }
  TestServer srv;
  std::string token;
};

}  // namespace

TEST_F(FaultsTest, EachFaultKindHitsTheNextNRequestsOnly) {
  // Each kind is armed for two requests and the third must succeed. That third request also proves
  // the fault is used up before the next kind is armed on the same path.
  struct Case {
    const char* kind;
    std::function<void(const Reply&)> check;
  } cases[] = {
      {"garbage",
       [](const Reply& r) {
         EXPECT_EQ(r.status, 200);
         // json() has to hand back a discarded value for a body that does not parse, instead of
         // throwing, or this check could not be made.
         EXPECT_TRUE(r.json().is_discarded());
         // -200 is the code of the invalid_token case, so garbage must not contain it even as
         // plain text.
         EXPECT_EQ(r.body.find("-200"), std::string::npos);
       }},
      {"http500", [](const Reply& r) { EXPECT_EQ(r.status, 500); }},
      {"invalid_token",
       [](const Reply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(r.json()["code"], -200);
       }},
      {"bad_account",
       [](const Reply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(r.json()["code"], -1);
         EXPECT_EQ(r.body.find("-200"), std::string::npos);
       }},
      {"drop", [](const Reply& r) { EXPECT_EQ(r.status, 0); }},
  };
  for (const auto& c : cases) {
    arm("/apinew/UserGetUserFirst", c.kind, 2);
    c.check(userFirst());
    c.check(userFirst());
    EXPECT_EQ(userFirst().json()["code"], 200) << c.kind;
  }
  // "*" covers every route.
  arm("*", "http500", 1);
  // The count of 1 is spent by the first request, so the same request made again gets through.
  EXPECT_EQ(srv.get("/api.php/Index/version").status, 500);
  EXPECT_EQ(srv.get("/api.php/Index/version").status, 200);
}

TEST_F(FaultsTest, EndlessAndOversizedRepliesKeepComing) {
  // Oversized: the announced length of an envelope-looking body, all of it sent.
  srv.admin("fault", {{"path", "/apinew/UserGetUserFirst"}, {"kind", "oversized"}, {"count", 1}, {"bytes", 300000}});
  Reply big = userFirst();
  EXPECT_EQ(big.status, 200);
  // Stops here on a wrong size, as the checks below rely on the whole body having arrived.
  ASSERT_EQ(big.body.size(), 300000u);
  Json j = big.json();
  EXPECT_EQ(j["code"], 200);
  // The envelope around the data string takes 38 of the 300000 bytes, which leaves 299962. Any
  // change to the other fields of that envelope changes the 38.
  EXPECT_EQ(j["data"].get<std::string>().size(), 300000u - 38);
  EXPECT_EQ(userFirst().json()["code"], 200);  // one request only

  // Endless: the body goes on past what any reply of the route holds, until the reader stops.
  arm("/api.php/Index/version", "endless", 1);
  size_t got = 0;
  auto t0 = Clock::now();
  auto c = srv.client();
  // Returning false from the receiver makes httplib give up the read, which is the only way out of
  // a body that does not end. The last chunk may carry the total past 20000, so the check below is
  // a lower bound. The result is not checked, since a cancelled read is reported as an error.
  auto res = c->Get("/api.php/Index/version", [&](const char*, size_t n) {
    got += n;
    return got < 20000;
  });
  EXPECT_GE(got, 20000u);
  EXPECT_LT(since(t0), 10);
  EXPECT_EQ(srv.get("/api.php/Index/version").status, 200);
}

TEST_F(FaultsTest, SkipLetsTheFirstMatchingRequestsPass) {
  // With a skip of 2 and a count of 1, requests one and two pass, the third fails and the fourth
  // passes again.
  srv.admin("fault", {{"path", "/apinew/UserGetUserFirst"}, {"kind", "http500"}, {"count", 1}, {"skip", 2}});
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i) statuses.push_back(userFirst().status);
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 500, 200}));
}

TEST_F(FaultsTest, AFaultedRequestChangesNoState) {
  // The replies to the two faulted requests are ignored. What counts is that the power is still 3
  // afterwards, so neither the garbled nor the dropped request was carried out.
  arm("/apinew/Eat", "garbage", 1);
  srv.post("/apinew/Eat", {{"token", token}});
  arm("/apinew/Eat", "drop", 1);
  srv.post("/apinew/Eat", {{"token", token}});
  EXPECT_EQ(srv.state("13700000001")["power"], 3);
  // A stalled request is answered late, and for real.
  arm("/apinew/Eat", "stall", 1, 300);
  auto t0 = Clock::now();
  Reply r = srv.post("/apinew/Eat", {{"token", token}});
  // Only a lower bound: a busy machine may take longer than the 300 ms stall, but never less.
  EXPECT_GE(since(t0), 0.3);
  EXPECT_EQ(r.json()["code"], 200);
  // One real meal takes the power from 3 to 2. A lower value would mean that an earlier faulted
  // request had counted too.
  EXPECT_EQ(srv.state("13700000001")["power"], 2);
}

TEST_F(FaultsTest, StopEndsAStallAndIdleConnectionsAtOnce) {
  arm("/api/UserInfo", "stall", 1, 20000);
  auto keepAlive = srv.client();
  keepAlive->set_keep_alive(true);
  // The request opens the connection, which then stays idle because the client object lives on
  // past the stop.
  ASSERT_TRUE(keepAlive->Get("/api.php/Index/version"));
  std::thread stalled([&] { srv.post("/api/UserInfo", {{"token", token}}); });
  // Gives the other thread time to get its request into the 20 second stall. Without the pause,
  // stop could run first and the test would not cover a stalled request.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto t0 = Clock::now();
  srv.stop();
  // Far below the 20 seconds of the stall, so a stop that waits for it to run out fails here.
  EXPECT_LT(since(t0), 1.5);
  // The thread uses srv and token by reference, so it has to end before the fixture goes away.
  stalled.join();
}

TEST_F(FaultsTest, RequestLogKeepsFieldsInOrderAndMasksSecrets) {
  srv.post("/apinew/QuestionAisay",
           {{"token", token}, {"type", "1"}, {"ltime", "3"}, {"content", "为什么天是蓝的"}, {"status", "0"}});
  srv.postMultipart("/speech/chat", {{"parameters", R"({"ak":"abc","token":"tul1","textStr":"hi"})", "", ""},
                                     {"speech", std::string(1024, '\0'), "a.wav", "application/octet-stream"}});
  srv.postJson("/server_api", {{"format", "wav"}, {"token", "24.x"}, {"len", 4}});
  srv.get("/calendar?app=life.time&appkey=10086&sign=abc&format=json");
  arm("/api.php/Index/version", "http500", 1);
  srv.get("/api.php/Index/version");
  srv.adminGet("health");

  Json log = srv.adminGet("requests")["requests"];
  // Three posts, the calendar request and the faulted version request make five. The arm and
  // health calls in between leave no entry.
  ASSERT_EQ(log.size(), 5u);  // admin requests are not logged
  Json say = log[0];
  EXPECT_EQ(say["method"], "POST");
  EXPECT_EQ(say["path"], "/apinew/QuestionAisay");
  // A vector of pairs, not a map, so that the comparison covers the order of the fields as well.
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& f : say["fields"]) fields.emplace_back(f["name"], f["value"]);
  EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{{"token", maskSecret(token)},
                                                                      {"type", "1"},
                                                                      {"ltime", "3"},
                                                                      {"content", "为什么天是蓝的"},
                                                                      {"status", "0"}}));
  // Searches the whole entry, so the token may not turn up in some other member either.
  EXPECT_EQ(say.dump().find(token), std::string::npos);

  Json chat = log[1];
  // This field's value is itself JSON text. Masking has to reach inside it and leave it parseable.
  Json params = Json::parse(chat["fields"][0]["value"].get<std::string>());
  EXPECT_EQ(params["ak"], maskSecret("abc"));
  EXPECT_EQ(params["token"], maskSecret("tul1"));
  EXPECT_EQ(params["textStr"], "hi");
  // A file part is logged by its size and hash in place of its bytes.
  EXPECT_EQ(chat["fields"][1]["size"], 1024);
  EXPECT_EQ(chat["fields"][1]["sha256"], sha256Hex(std::string(1024, '\0')));

  EXPECT_EQ(Json::parse(log[2]["body"].get<std::string>())["token"], maskSecret("24.x"));
  Json query = log[3]["query"];
  EXPECT_EQ(query[0], Json::array({"app", "life.time"}));
  EXPECT_EQ(query[1], Json::array({"appkey", maskSecret("10086")}));
  EXPECT_EQ(query[2], Json::array({"sign", maskSecret("abc")}));
  EXPECT_EQ(log[4]["fault"], "http500");

  long long last = srv.adminGet("requests")["last"];
  srv.get("/api.php/Index/version");
  // The log already holds a faulted entry for this path, so a "since" that was ignored would
  // return two entries. Only those after "last" may come back.
  Json newer = srv.adminGet("requests?since=" + std::to_string(last) + "&path=/api.php/Index/version")["requests"];
  ASSERT_EQ(newer.size(), 1u);
  EXPECT_EQ(newer[0]["fault"], nullptr);
}
