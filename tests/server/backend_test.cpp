// The maker's backend: reply shapes and the behaviour model, over HTTP on loopback.
#include <gtest/gtest.h>

#include "server/BackendApi.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

namespace {

// Tuesday 2024-03-05 10:00 in UTC+8: outside every activity window.
constexpr long long kTuesday10 = 1709604000;
// Seconds in a day, for moving the service clock and for the lengths of absence.
constexpr long long kDay = 86400;

// Each test gets its own server on the store named by the test parameter, so the same expectations
// hold for both stores. Time stands still unless a test moves it, which makes daily limits and
// countdowns exact.
class BackendTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A skip inside the base SetUp returns only from that function, so it has to be checked here
    // before a server is started on a store that is not available.
    if (IsSkipped()) return;
    srv.start();
    // Freezing needs the running server, as the clock is set through its admin interface.
    srv.admin("clock", {{"time", kTuesday10}, {"frozen", true}});
  }
  // Returns the parsed body only. Refusals are told by the code field inside it, so tests that
  // care about the HTTP status use srv.post directly.
  Json call(const std::string& path, Fields fields) { return srv.post(path, fields).json(); }
  Json first(const std::string& token) { return call("/apinew/UserGetUserFirst", {{"token", token}})["data"]; }
  // Takes an absolute time, not a step, and keeps the clock frozen there.
  void at(long long t) { srv.admin("clock", {{"time", t}, {"frozen", true}}); }
  // Constructed with the fixture but started only in SetUp, so a skipped test never opens it.
  TestServer srv{GetParam()};
};

// The order of this list matters to the token test, which leaves out two entries by index.
const std::vector<std::string>& oldPaths() { return BackendApi::urlKeyPaths(); }
const std::vector<std::string>& newPaths() { return BackendApi::newUrlKeyPaths(); }

}  // namespace

// An unknown token is answered with HTTP 200 and code -200 in the body. Every route that needs an
// account is tried, including four fixed paths that are added by hand.
TEST_P(BackendTest, EveryAccountRouteAnswersAnUnknownTokenWithMinus200) {
  std::vector<std::string> paths = {"/api.php/User/userinfo", "/api.php/Habit/getDakaNum", "/api.php/User/eat",
                                    "/api.php/User/test3"};
  for (size_t i = 0; i < oldPaths().size(); ++i)
    if (i != 0 && i != 22) paths.push_back(oldPaths()[i]);  // login and the school list take no token
  for (const auto& p : newPaths()) paths.push_back(p);
  // An empty token, an unknown one and one containing quotes must all be treated the same way, as
  // plain text that matches no account.
  for (const std::string token : {"", "nope", "' OR '1'='1"}) {
    for (const auto& p : paths) {
      Reply r = srv.post(p, {{"token", token}, {"faceId", "1"}, {"num", "1"}});
      EXPECT_EQ(r.status, 200) << p;
      EXPECT_NE(r.body.find("-200"), std::string::npos) << p << " " << r.body;
      EXPECT_EQ(r.json()["code"], -200) << p;
    }
  }
}

// The two user info paths must give the same record, with numbers turned into text: 42 becomes
// "42" and 73.2 becomes "73.2" without extra digits. UserGetUserFirst instead keeps level and
// coins as numbers.
TEST_P(BackendTest, UserRecordCarriesNumbersAsTextAndTheToken) {
  std::string t = srv.account(
      "13900000001",
      {{"pcoin", 42}, {"hp", 73.2}, {"level", 3}, {"profile", {{"realName", "小红"}, {"schoolName", "育才小学"}}}});
  for (const std::string path : {"/api/UserInfo", "/api.php/User/userinfo"}) {
    Reply r = srv.post(path, {{"token", t}});
    ASSERT_NE(r.body.find("SUCCESS"), std::string::npos);
    // The whole body is searched, so no field of a good record may happen to contain the text of
    // the unknown-token code.
    EXPECT_EQ(r.body.find("-200"), std::string::npos);
    Json d = r.json()["data"];
    for (const char* k :
         {"userName", "ep",       "op",       "sp",        "mp",         "hp",        "pcoin",        "token",
          "level",    "memberId", "realName", "className", "schoolName", "mobile",    "email",        "avatar",
          "gender",   "status",   "grade",    "role",      "imId",       "imUserSig", "isBindMobile", "proposal",
          "dream",    "main",     "equip",    "grow",      "task",       "deye",      "jmp"})
      EXPECT_TRUE(d[k].is_string()) << k;
    EXPECT_TRUE(d["isBind"].is_number_integer());
    EXPECT_TRUE(d["h5list"].is_array() && d["h5list2"].is_array() && d["h5list3"].is_array());
    EXPECT_EQ(d["token"], t);
    EXPECT_EQ(d["pcoin"], "42");
    EXPECT_EQ(d["hp"], "73.2");
    EXPECT_EQ(d["level"], "3");
    EXPECT_EQ(d["schoolName"], "育才小学");
  }
  // This reply names the coins price and gives them as a number, while power stays text. A client
  // cannot read both records with the same types.
  Json f = first(t);
  EXPECT_EQ(f["level"], 3);
  EXPECT_EQ(f["price"], 42);
  EXPECT_TRUE(f["power"].is_string());
  EXPECT_TRUE(f["qiandao"].is_number_integer());
  EXPECT_TRUE(f["powerEat"].is_number_integer());
  EXPECT_TRUE(f.contains("levelUp") && f.contains("exp_time"));
}

// The rows build on each other: each expected value is the state after that row and all rows
// before it. A value of -1 leaves the attribute alone, while -5 is a real value and is raised to
// 0; 150 and 250 are lowered to 100.
TEST_P(BackendTest, AttributeWritesKeepMinusOneClampAndRefuseBadValues) {
  std::string t = srv.account("13900000002", {{"hp", 50}, {"mp", 40}, {"ep", 30}, {"sp", 7}, {"op", 8}, {"level", 2}});
  // The texts after accepted are the stored values once the write is done, not the values sent.
  // For refused rows they repeat the previous row: hp 20 is valid, but the refused level 9 keeps
  // it from being stored.
  struct Case {
    Fields fields;
    bool accepted;
    const char* hp;
    const char* mp;
    const char* ep;
    const char* level;
  } cases[] = {
      {{{"hp", "-1"}, {"mp", "-1"}, {"ep", "-1"}, {"level", "-1"}}, true, "50", "40", "30", "2"},
      {{{"hp", "-5"}, {"mp", "150"}, {"ep", "99.5"}}, true, "0", "100", "99.5", "2"},
      {{{"hp", "100"}, {"mp", "-1"}, {"op", "-1"}, {"level", "3"}}, true, "100", "100", "99.5", "3"},
      {{{"hp", "150"}, {"mp", "-1"}, {"ep", "250"}}, true, "100", "100", "100", "3"},  // hp and ep capped too
      {{{"hp", "100"}, {"ep", "99.5"}}, true, "100", "100", "99.5", "3"},
      {{{"hp", "20"}, {"level", "9"}}, false, "100", "100", "99.5", "3"},  // refused whole
      {{{"hp", "abc"}}, false, "100", "100", "99.5", "3"},
      {{{"ep", "1e400"}}, false, "100", "100", "99.5", "3"},
  };
  for (const auto& c : cases) {
    Fields f = {{"token", t}};
    // The token goes first and the row's own fields follow, so a row sends only what it lists and
    // the other attributes must stay as they were.
    f.insert(f.end(), c.fields.begin(), c.fields.end());
    Reply r = srv.post("/api/UpdateAttr", f);
    EXPECT_EQ(r.body.find("SUCCESS") != std::string::npos, c.accepted) << r.body;
    // Read back through another route, so that a refused write that still changed something would
    // be noticed.
    Json d = srv.post("/api/UserInfo", {{"token", t}}).json()["data"];
    EXPECT_EQ(d["hp"], c.hp);
    EXPECT_EQ(d["mp"], c.mp);
    EXPECT_EQ(d["ep"], c.ep);
    EXPECT_EQ(d["level"], c.level);
    EXPECT_EQ(d["sp"], "7");
    EXPECT_EQ(d["op"], "8");
  }
  // The reply to a write lists the full state, not just the fields sent. Comparing whole objects
  // also catches an extra or missing key.
  Json d = call("/api/UpdateAttr", {{"token", t}, {"hp", "-1"}})["data"];
  EXPECT_EQ(d, Json({{"hp", "100"}, {"mp", "100"}, {"sp", "7"}, {"op", "8"}, {"ep", "99.5"}, {"level", "3"}}));
}

// Starting from 20: -15 leaves 5, -6 would give -1 and is refused, 3 makes 8, and -8 reaches
// exactly 0, which is allowed. At 0, -1 is refused, as are 2.5 and abc, and 7 is accepted again.
TEST_P(BackendTest, CoinsNeverGoBelowZero) {
  std::string t = srv.account("13900000003", {{"pcoin", 20}});
  struct Case {
    const char* change;
    int code;
    long long balance;
  } cases[] = {{"-15", 200, 5}, {"-6", 400, 5},  {"3", 200, 8},   {"-8", 200, 0},
               {"-1", 400, 0},  {"2.5", 400, 0}, {"abc", 400, 0}, {"7", 200, 7}};
  for (const auto& c : cases) {
    Json r = call("/api/UpdatePcoin", {{"token", t}, {"pcoin", c.change}, {"type", "0"}});
    EXPECT_EQ(r["code"], c.code) << c.change;
    if (c.code == 200) {
      EXPECT_EQ(r["data"], c.balance);
    } else {
      // A refusal has to carry a text. The get throws if msg is missing or not a string, which
      // fails the test too.
      EXPECT_FALSE(r["msg"].get<std::string>().empty());
    }
    // The stored balance is checked after refusals as well, where it must equal that of the row
    // before.
    EXPECT_EQ(srv.state("13900000003")["pcoin"], c.balance) << c.change;
  }
}

// Progress and the daily count are separate: a new day resets the count but keeps the progress.
// The account starts with ten blocks, so the sixth meal is refused by the daily limit and not by
// an empty store.
TEST_P(BackendTest, FeedingAllowsFiveBlocksADayAndLevelsUpAtFullProgress) {
  // Level 1 needs two blocks (50 % each), level 2 four (25 % each).
  std::string t = srv.account("13900000004", {{"power", 10}, {"level", 1}, {"levelUp", 0}});
  struct Step {
    int level;
    double levelUp;
    int eaten;
  } steps[] = {{1, 50, 1}, {2, 0, 2}, {2, 25, 3}, {2, 50, 4}, {2, 75, 5}};
  // The second block brings level 1 from 50 to 100 %, so the reply shows level 2 with progress
  // back at 0. Three more at 25 % each end the day at 75 %.
  for (const auto& s : steps) {
    Json r = call("/apinew/Eat", {{"token", t}});
    EXPECT_EQ(r["code"], 200);
    EXPECT_EQ(r["data"]["level"], s.level);
    EXPECT_DOUBLE_EQ(r["data"]["levelUp"].get<double>(), s.levelUp);
    EXPECT_EQ(r["data"]["powerEat"], s.eaten);
    EXPECT_TRUE(r["data"]["power"].is_string());
  }
  // Sent to the older path on purpose: both paths must share one daily count. The refusal still
  // reports the state, with ten minus five blocks left.
  Json sixth = call("/api.php/User/eat", {{"token", t}});
  EXPECT_NE(sixth["code"], 200);
  EXPECT_EQ(sixth["data"]["powerEat"], 5);
  EXPECT_EQ(sixth["data"]["power"], "5");
  EXPECT_EQ(first(t)["powerEat"], 5);

  // The next day the count is 0 again, and the first block adds 25 % to the 75 % kept from
  // yesterday, which completes level 2.
  at(kTuesday10 + kDay);
  EXPECT_EQ(first(t)["powerEat"], 0);
  Json next = call("/apinew/Eat", {{"token", t}});
  EXPECT_EQ(next["code"], 200);
  EXPECT_EQ(next["data"]["level"], 3);  // 100 % reached at level 2
  EXPECT_EQ(next["data"]["powerEat"], 1);

  // A new account has eaten nothing today, so here only the lack of blocks can be the reason for
  // the refusal.
  std::string empty = srv.account("13900000005", {{"power", 0}});
  Json none = call("/apinew/Eat", {{"token", empty}});
  EXPECT_NE(none["code"], 200);
  EXPECT_EQ(none["msg"], "能量块不足");
}

TEST_P(BackendTest, SignInCountsOncePerDayWithItsAwards) {
  std::string t = srv.account("13900000006", {{"pcoin", 1}, {"power", 0}});
  EXPECT_EQ(first(t)["qiandao"], 0);
  // A faceId of 0 is refused and must not use up the day, since the valid sign-in right after it
  // has to succeed.
  EXPECT_NE(call("/apinew/SignIn", {{"token", t}, {"faceId", "0"}})["code"], 200);
  Json r = call("/apinew/SignIn", {{"token", t}, {"faceId", "3"}});
  ASSERT_EQ(r["code"], 200);
  // Entry 1 pays coins and entry 2 pays blocks, as the record below shows: 1 + 5 = 6 coins and 0 +
  // 2 = 2 blocks.
  EXPECT_EQ(r["data"]["qiandao"], Json::parse(R"([{"id":1,"num":5},{"id":2,"num":2}])"));
  Json again = call("/apinew/SignIn", {{"token", t}, {"faceId", "5"}});
  EXPECT_NE(again["code"], 200);
  // Indexing a missing key yields null as well, so this holds whether data is null or left out.
  EXPECT_EQ(again["data"], nullptr);
  // Read after the refused second attempt, so these totals also prove that the awards were paid
  // once.
  Json f = first(t);
  EXPECT_EQ(f["qiandao"], 1);
  EXPECT_EQ(f["price"], 6);
  EXPECT_EQ(f["power"], "2");

  at(kTuesday10 + kDay);
  EXPECT_EQ(first(t)["qiandao"], 0);
  EXPECT_EQ(call("/apinew/SignIn", {{"token", t}, {"faceId", "6"}})["code"], 200);
  // The total counts days with a successful sign-in; the two refused attempts are not in it.
  EXPECT_EQ(srv.state("13900000006")["signinTotal"], 2);
}

// The rows sit on both sides of the limits. Type 2 is expected at two days and still one second
// before three, and type 3 from three days on. From seven days hp falls from 100 to 60, while one
// second earlier it is untouched.
TEST_P(BackendTest, LoginFrequencyFollowsHowLongTheChildWasAway) {
  struct Case {
    long long ago;
    int type;
    const char* hp;
  } cases[] = {{0, 1, "100"},        {3600, 1, "100"},     {2 * kDay, 2, "100"},     {3 * kDay - 1, 2, "100"},
               {3 * kDay, 3, "100"}, {4 * kDay, 3, "100"}, {7 * kDay - 1, 3, "100"}, {7 * kDay, 3, "60"},
               {8 * kDay, 3, "60"}};
  int n = 0;
  for (const auto& c : cases) {
    // Each row gets an account of its own, because the request changes when the child was last
    // seen. The single digit from n keeps the number at eleven digits for up to ten rows.
    std::string mobile = "1390000010" + std::to_string(n++);
    std::string t = srv.account(mobile, {{"hp", 100}, {"lastSeenAgo", c.ago}, {"habitCount", 4}});
    Json d = call("/apinew/GetLoginFreq", {{"token", t}})["data"];
    EXPECT_EQ(d["type"], c.type) << c.ago;
    EXPECT_EQ(d["hp"], c.hp) << c.ago;
    EXPECT_EQ(d["is_dk"], 4);
    EXPECT_FALSE(d["text"].get<std::string>().empty());
    // Coming back right away is a same-day visit.
    EXPECT_EQ(call("/apinew/GetLoginFreq", {{"token", t}})["data"]["type"], 1);
  }
  // A fall-down that was never awakened is still there at the next start.
  std::string down = srv.account("13900000199", {{"hp", 0}});
  EXPECT_EQ(call("/apinew/GetLoginFreq", {{"token", down}})["data"]["hp"], "0");
}

// Walks one full round of the picker and fetches the material each reply points to. Afterwards it
// takes away the conditions for some kinds, and then moves the clock into the activity windows.
TEST_P(BackendTest, IdleInteractionRotatesThroughEveryKindWithItsConditions) {
  std::string t = srv.account("13900000007", {{"pcoin", 5}});
  std::vector<std::string> seen;
  // The picker has a position for this account, so exactly one request per entry of the cycle
  // shows each kind once, in order.
  for (size_t i = 0; i < InteractionPicker::cycle().size(); ++i) {
    Json d = call("/apinew/WaitInteract", {{"token", t}})["data"];
    EXPECT_EQ(d["time"], kTuesday10);
    Json det = d["details"];
    std::string cond = det["condition"];
    seen.push_back(cond);
    int type = d["type"];
    // The digit before the underscore is the type: 4_2 must come with type 4.
    EXPECT_EQ(type, cond[0] - '0') << cond;
    if (type == 2) {
      ASSERT_TRUE(det["story"].is_array());
      std::string url = det["story"][0];
      // The reply holds a full address but the helper takes a path, so the host is cut off. If the
      // expected part is missing, substr throws and the test fails.
      Reply audio = srv.get(url.substr(url.find("/stories/")));
      EXPECT_EQ(audio.status, 200);
      EXPECT_EQ(audio.contentType, "audio/mpeg");
    } else if (cond == "0_2") {
      EXPECT_NE(det["text"].get<std::string>().find("/questionnaire/index.html?qid="), std::string::npos);
      EXPECT_FALSE(det["qid"].get<std::string>().empty());
    } else if (cond == "4_2" || cond == "4_3") {
      std::string url = det["url"];
      EXPECT_EQ(srv.get(url.substr(url.find("/minigames/"))).status, 200);
    } else if (type == 0 || type == 3) {
      EXPECT_FALSE(det["text"].get<std::string>().empty());
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"3_1", "2_1", "3_2", "4_1", "0_1", "5_1", "3_3", "4_2", "0_2", "4_3"}));

  // Without a coin no game is offered; after the questionnaire no second one that day.
  call("/api/UpdatePcoin", {{"token", t}, {"pcoin", "-5"}});
  // Marks today's questionnaire as answered, so 0_2 must drop out for the rest of this day.
  call("/apinew/RecordPsyQueWriteNum", {{"token", t}, {"qid", "psy-20240305"}});
  // Ten requests match the ten entries of the cycle, enough to pass every place where a game or
  // the questionnaire would have come up.
  for (int i = 0; i < 10; ++i) {
    std::string cond = call("/apinew/WaitInteract", {{"token", t}})["data"]["details"]["condition"];
    EXPECT_TRUE(cond.rfind("4_", 0) != 0 && cond != "0_2") << cond;
  }

  // Inside an activity window the activity comes first, once a day.
  at(kTuesday10 + 6 * 3600 + 45 * 60);  // 16:45
  Json d = call("/apinew/WaitInteract", {{"token", t}})["data"];
  EXPECT_EQ(d["type"], 1);
  EXPECT_EQ(d["details"]["condition"], "1_2");
  EXPECT_FALSE(d["details"]["text"].get<std::string>().empty());
  // The window is still open, but its activity has been given today, so the choice must be
  // something else.
  EXPECT_NE(call("/apinew/WaitInteract", {{"token", t}})["data"]["details"]["condition"], "1_2");

  // Each window holds from its first minute up to, not including, its end; a fresh child each time.
  struct Edge {
    int hhmm;
    const char* due;  // null: no activity comes first
  } edges[] = {{630, "1_1"},    {759, "1_1"},  {800, nullptr},  {1629, nullptr}, {1759, "1_2"},
               {1800, nullptr}, {2029, "1_3"}, {2030, nullptr}, {2159, "1_4"},   {2200, nullptr}};
  int k = 0;
  for (const auto& e : edges) {
    // Turns hhmm into an offset from 10:00. For 1629 that is 6 hours and 29 minutes; for 630 the
    // hours are 6 - 10 = -4, so the clock goes back to 06:30 of the same day.
    at(kTuesday10 + (e.hhmm / 100 - 10) * 3600 + (e.hhmm % 100) * 60);
    // An activity comes only once a day per child, so reusing an account could hide a window that
    // is still open. Ten rows use the digits 0 to 9.
    std::string child = srv.account("1390000030" + std::to_string(k++), {{"pcoin", 5}});
    std::string cond = call("/apinew/WaitInteract", {{"token", child}})["data"]["details"]["condition"];
    if (e.due)
      EXPECT_EQ(cond, e.due) << e.hhmm;
    else
      EXPECT_NE(cond.rfind("1_", 0), 0u) << e.hhmm << " " << cond;
  }
  // Back outside the windows, so the queued reply is not tested against an activity that is due.
  at(kTuesday10);

  // A reply queued by a test comes before any choice.
  srv.admin("interact", {{"mobile", "13900000007"}, {"type", 3}, {"details", {{"condition", "3_4"}, {"text", "x"}}}});
  EXPECT_EQ(call("/apinew/WaitInteract", {{"token", t}})["data"]["details"]["condition"], "3_4");
}

// The reply may name another condition than the one asked for: 1_5 is answered as 1_1 but with its
// own text. Empty, unknown or oddly quoted conditions give code 404 in the body.
TEST_P(BackendTest, VoiceTriggeredInteractionsFollowTheCondition) {
  std::string t = srv.account("13900000008");
  struct Case {
    const char* condition;
    int code;
    int type;
    const char* detail;
  } cases[] = {{"1_1", 200, 1, "1_1"}, {"1_5", 200, 1, "1_1"}, {"3_1", 200, 3, "3_1"},
               {"", 404, 0, ""},       {"9_9", 404, 0, ""},    {"1_1' --", 404, 0, ""}};
  for (const auto& c : cases) {
    Json r = call("/apinew/GetInteract", {{"token", t}, {"condition", c.condition}});
    EXPECT_EQ(r["code"], c.code) << c.condition;
    // Refused conditions have no details to compare.
    if (c.code != 200) continue;
    EXPECT_EQ(r["data"]["type"], c.type);
    EXPECT_EQ(r["data"]["details"]["condition"], c.detail);
  }
  EXPECT_EQ(call("/apinew/GetInteract", {{"token", t}, {"condition", "1_5"}})["data"]["details"]["text"],
            "我们一起跳个舞吧");
}

// Takes two questions in a row, then answers the first one correctly, wrongly, with a label it
// does not have, and finally under an unknown id.
TEST_P(BackendTest, QuestionBankServesQuestionsAndChecksAnswers) {
  std::string t = srv.account("13900000009");
  Json q1 = call("/apinew/QuestionSearch", {{"token", t}, {"cate", "2"}, {"school_id", "1"}})["data"];
  Json q2 = call("/apinew/QuestionSearch", {{"token", t}, {"cate", "2"}, {"school_id", "1"}})["data"];
  ASSERT_TRUE(q1["answer"].is_array());
  EXPECT_EQ(q1["answer"].size(), 2u);
  EXPECT_TRUE(q1["answer"][0]["title"].is_string());
  EXPECT_NE(q1["id"], q2["id"]);  // the bank moves on

  Json lib = call("/apinew/QuestionLibrary", {{"token", t}})["data"];
  ASSERT_TRUE(lib.is_array());
  auto rightOf = [&](long long id) -> std::string {
    // content.json: question 1 "东边" (A) is right, question 2 "青蛙" (B).
    return id == 1 ? "A" : "B";
  };
  long long id = q1["id"];
  // Guards rightOf(), which treats every id other than 1 as having the answer B. A new question in
  // the bank would stop the test here.
  ASSERT_TRUE(id == 1 || id == 2);
  std::string right = rightOf(id), wrong = right == "A" ? "B" : "A";
  Json good = call("/apinew/QuestionSubmit", {{"id", std::to_string(id)}, {"label", right}, {"token", t}})["data"];
  EXPECT_EQ(good["isWel"], 1);
  EXPECT_FALSE(good["WelMsg"].get<std::string>().empty());
  // A wrong but possible answer is a normal reply with isWel 0. Only a label or an id that does
  // not exist is refused through the code.
  EXPECT_EQ(
      call("/apinew/QuestionSubmit", {{"id", std::to_string(id)}, {"label", wrong}, {"token", t}})["data"]["isWel"], 0);
  EXPECT_NE(call("/apinew/QuestionSubmit", {{"id", std::to_string(id)}, {"label", "C"}, {"token", t}})["code"], 200);
  EXPECT_NE(call("/apinew/QuestionSubmit", {{"id", "99999"}, {"label", "A"}, {"token", t}})["code"], 200);
}

// The title follows the level at the time of the request, so raising the level from 1 to 3 must
// change it within the same day.
TEST_P(BackendTest, GrowthTitleWelcomeAndTouchMessages) {
  std::string t = srv.account("13900000010", {{"level", 1}});
  std::string title1 = call("/apinew/QuestionOneday", {{"token", t}})["data"]["title"];
  EXPECT_NE(title1.find("阶段"), std::string::npos);
  call("/api/UpdateAttr", {{"token", t}, {"level", "3"}});
  std::string title3 = call("/apinew/QuestionOneday", {{"token", t}})["data"]["title"];
  EXPECT_NE(title3.find("成长"), std::string::npos);

  Fields say = {{"token", t}, {"type", "1"}, {"ltime", "1"}, {"content", "你好"}, {"status", "0"}};
  // The same greeting is welcomed once a day: isWel is 1, then 0, then 1 again after the clock
  // moves on by a day.
  Json w1 = call("/apinew/QuestionAisay", say)["data"];
  EXPECT_EQ(w1["isWel"], 1);
  EXPECT_FALSE(w1["WelMsg"].get<std::string>().empty());
  EXPECT_EQ(call("/apinew/QuestionAisay", say)["data"]["isWel"], 0);
  at(kTuesday10 + kDay);
  EXPECT_EQ(call("/apinew/QuestionAisay", say)["data"]["isWel"], 1);

  // The touches run on the second day. Eight touches of the hand earn a message the first time and
  // none the second, and a negative count is refused.
  EXPECT_EQ(call("/apinew/Touched", {{"bodyId", "head"}, {"num", "12"}, {"token", t}})["data"]["isWel"], 0);
  EXPECT_EQ(call("/apinew/Touched", {{"bodyId", "hand"}, {"num", "8"}, {"token", t}})["data"]["isWel"], 1);
  EXPECT_EQ(call("/apinew/Touched", {{"bodyId", "hand"}, {"num", "8"}, {"token", t}})["data"]["isWel"], 0);
  EXPECT_NE(call("/apinew/Touched", {{"bodyId", "hand"}, {"num", "-3"}, {"token", t}})["code"], 200);
}

// Two blocks cost 20 of the 25 coins, which makes ten coins a block and leaves 5.
TEST_P(BackendTest, EnergyPurchaseSpendsCoinsForBlocks) {
  std::string t = srv.account("13900000011", {{"pcoin", 25}, {"power", 1}});
  Json ok = call("/apinew/BuyPower", {{"token", t}, {"num", "2"}});
  EXPECT_EQ(ok["code"], 200);
  EXPECT_EQ(ok["data"]["power"], "3");
  EXPECT_EQ(ok["data"]["isWel"], 1);
  // One more block needs ten coins and only 5 are left, so even this valid number is refused.
  // Zero, text and 100 are refused as well.
  for (const char* n : {"1", "0", "abc", "100"})
    EXPECT_NE(call("/apinew/BuyPower", {{"token", t}, {"num", n}})["code"], 200) << n;
  // Checked after the refusals: 5 coins and 1 + 2 = 3 blocks mean that none of them took or gave
  // anything.
  Json s = srv.state("13900000011");
  EXPECT_EQ(s["pcoin"], 5);
  EXPECT_EQ(s["power"], 3);
}

// Each key is stored by itself: setting grow in a second request must leave main at "1". A new
// account starts with "0" everywhere, and a key that is not in the list is refused.
TEST_P(BackendTest, NoviceGuideStateIsStoredPerKey) {
  std::string t = srv.account("13900000012");
  Json g = call("/api/GetNoviceGuide", {{"token", t}});
  EXPECT_NE(g.dump().find("SUCCESS"), std::string::npos);
  EXPECT_EQ(g["data"],
            Json({{"main", "0"}, {"equip", "0"}, {"grow", "0"}, {"task", "0"}, {"deye", "0"}, {"jmp", "0"}}));
  EXPECT_EQ(call("/api/SetNoviceGuide", {{"token", t}, {"main", "1"}})["code"], 200);
  EXPECT_EQ(call("/api/SetNoviceGuide", {{"token", t}, {"grow", "1"}})["code"], 200);
  EXPECT_NE(call("/api/SetNoviceGuide", {{"token", t}, {"nonsense", "1"}})["code"], 200);
  Json after = call("/api/GetNoviceGuide", {{"token", t}})["data"];
  EXPECT_EQ(after["main"], "1");
  EXPECT_EQ(after["grow"], "1");
  EXPECT_EQ(after["task"], "0");
}

// A login with a wrong password gives no token. A successful one replaces the account's token, so
// the session that held the old one is answered with -200 from then on.
TEST_P(BackendTest, LoginGivesANewTokenAndRetiresTheOldOne) {
  std::string old = srv.account("13900000013", {{"password", "secret99"}});
  Reply bad = srv.post("/api/GetToken", {{"mobile", "13900000013"}, {"password", "wrong"}});
  EXPECT_NE(bad.body.find("-1"), std::string::npos);
  EXPECT_EQ(bad.body.find("SUCCESS"), std::string::npos);
  Reply good = srv.post("/api/GetToken", {{"mobile", "13900000013"}, {"password", "secret99"}});
  ASSERT_NE(good.body.find("SUCCESS"), std::string::npos);
  std::string fresh = good.json()["data"]["token"];
  EXPECT_NE(fresh, old);
  EXPECT_NE(srv.post("/api/UserInfo", {{"token", old}}).body.find("-200"), std::string::npos);
  EXPECT_NE(srv.post("/api/UserInfo", {{"token", fresh}}).body.find("SUCCESS"), std::string::npos);
}

TEST_P(BackendTest, FixedPathsAnswerVersionKeysIntervalHabitsSchoolsAndReset) {
  Json v = srv.get("/api.php/Index/version").json();
  EXPECT_EQ(v["code"], 200);
  EXPECT_EQ(v["data"]["adrVersion"], "1");
  std::string url = v["data"]["adrUrl"];
  // The server listens on a port known only at run time, so the expected address is built from it.
  // The download link must point back to the server that was asked.
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(srv.port()) + "/download/Pibo.apk");

  Json yd = srv.get("/api.php/Index/getYDInfo").json()["data"];
  ASSERT_EQ(yd.size(), 2u);
  EXPECT_EQ(yd[0]["only_tag"], "youdao_app_id");
  // Compared with the running server's own credentials, so the test holds with whatever keys are
  // set.
  EXPECT_EQ(yd[0]["value"], srv.server().credentials().youdaoAppKey);
  EXPECT_EQ(yd[1]["only_tag"], "youdao_secret_key");
  EXPECT_EQ(srv.get("/api.php/Question/getBDRecognInterval").json()["data"], 5);

  Json schools = srv.get("/api/Customschool").json();
  ASSERT_TRUE(schools["customschool"].is_array());
  EXPECT_TRUE(schools["customschool"][0]["schoolname"].is_string());
  EXPECT_TRUE(schools["customschool"][0]["suffixurl"].is_string());

  std::string t = srv.account("13900000014", {{"habitCount", 7}, {"level", 5}, {"power", 4}, {"levelUp", 30}});
  EXPECT_EQ(call("/api.php/Habit/getDakaNum", {{"token", t}})["data"]["is_dk"], 7);
  // Here too -1 means leave alone: power stays at 4. The field exp resets the progress seen as
  // levelUp, from 30 to 0, and level goes from 5 back to 1.
  Json reset = call("/api.php/User/test3", {{"token", t}, {"power", "-1"}, {"exp", "0"}, {"level", "1"}});
  EXPECT_EQ(reset["code"], 200);
  Json f = first(t);
  EXPECT_EQ(f["level"], 1);
  EXPECT_EQ(f["power"], "4");
  EXPECT_EQ(f["levelUp"], 0);
}

// The remaining time is worked out from the clock at each request: 1000 - 400 = 600. After 5000
// seconds it is 0 and not negative. Both times count from the same start, not from each other.
TEST_P(BackendTest, ExperiencePeriodCountsDownOnTheServiceClock) {
  std::string t = srv.account("13900000015", {{"expTime", 1000}, {"level", 5}});
  EXPECT_EQ(first(t)["exp_time"], 1000);
  at(kTuesday10 + 400);
  EXPECT_EQ(first(t)["exp_time"], 600);
  at(kTuesday10 + 5000);
  EXPECT_EQ(first(t)["exp_time"], 0);
}

TEST_P(BackendTest, ReportsAreRecordedAsEvents) {
  std::string t = srv.account("13900000016");
  // The score in the reply is read from the text in data, so "score=7" comes back as the number 7.
  EXPECT_EQ(call("/apinew/RecordGame", {{"token", t}, {"type", "1"}, {"data", "score=7"}})["data"]["score"], 7);
  EXPECT_EQ(call("/apinew/RecordPsyQueWriteNum", {{"token", t}, {"qid", "q1"}})["data"]["num"], 1);
  EXPECT_EQ(call("/api/AddBehavior",
                 {{"token", t}, {"eventtype", "1"}, {"event", "2"}, {"mode", "3"}, {"result", "ok"}})["code"],
            200);
  // An event type that is not a number is refused and must leave no trace, which the list below
  // confirms by showing a single behavior entry.
  EXPECT_NE(call("/apinew/AddBehavior",
                 {{"token", t}, {"eventtype", "x"}, {"event", "2"}, {"mode", "3"}, {"result", ""}})["code"],
            200);
  Json events = srv.adminGet("account?mobile=13900000016&events=10")["events"];
  std::vector<std::string> kinds;
  for (const auto& e : events) kinds.push_back(e["kind"]);
  // Newest first, the reverse of the calls above. The clock is frozen, so all three carry the same
  // time and the order cannot come from the time alone.
  EXPECT_EQ(kinds, (std::vector<std::string>{"behavior", "questionnaire", "game"}));
}

// Tests written with TEST_P run only when they are instantiated; this line supplies the stores
// that GetParam() returns.
PIBO_ON_BOTH_STORES(BackendTest);
