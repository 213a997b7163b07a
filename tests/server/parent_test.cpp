// The parent's page: sign-in, the day it shows, its controls, and the app's time-left route.
#include <gtest/gtest.h>

#include <regex>

#include "server/ParentReport.h"
#include "server/ParentStore.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

namespace {

// Tuesday 2024-03-05 10:00 in UTC+8.
constexpr long long kTuesday10 = 1709604000;
// Also searched for in the request log after a deletion, so it must not turn up in anything the
// tests do for the other child.
const char* const kMobileA = "13900000001";
const char* const kMobileB = "13900000002";

// One response flattened for comparison. A status of 0 means that no response came at all; cookie
// holds only the hex value of pibo_parent and stays empty when the response set none.
struct Page {
  int status = 0;
  std::string body, location, cookie;
};

// Gives each test a running server with two children, A and B, and a clock that moves only when
// the test moves it. Parents are not signed in yet: a test calls setUp() for each one it needs and
// passes the returned cookie on by hand.
class ParentTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A skip in the base SetUp() only leaves that function, so it has to be asked for here, or the
    // server would be started for a store that is being skipped.
    if (IsSkipped()) return;
    srv.start();
    // The clock is frozen before the accounts exist, so that everything recorded from here on
    // falls on the known day.
    at(kTuesday10);
    tokenA = srv.account(kMobileA, {{"password", "childA-pw"}, {"profile", {{"realName", "小红"}}}});
    tokenB = srv.account(kMobileB, {{"password", "childB-pw"}});
    // Built after start(), because it needs the port the server listens on.
    origin = "http://127.0.0.1:" + std::to_string(srv.port());
  }
  // Time stands still until the next call, so requests between two calls share one timestamp.
  void at(long long t) { srv.admin("clock", {{"time", t}, {"frozen", true}}); }

  // Makes one request with full control over the two headers the parent pages judge by. An empty
  // cookie or from leaves the header out altogether instead of sending it empty, and fields are
  // ignored for GET. Redirects come back as they are, so callers can expect 303.
  Page send(const std::string& method, const std::string& path, const Fields& fields, const std::string& cookie,
            const std::string& from) {
    httplib::Headers h;
    if (!cookie.empty()) h.emplace("Cookie", std::string("pibo_parent=") + cookie);
    if (!from.empty()) h.emplace("Origin", from);
    auto c = srv.client();
    auto r = method == "GET" ? c->Get(path, h)
                             : c->Post(path, h, TestServer::formEncode(fields), "application/x-www-form-urlencoded");
    Page p;
    // Without a response r must not be dereferenced; the status of 0 then fails the caller's
    // comparison.
    if (!r) return p;
    p.status = r->status;
    p.body = r->body;
    p.location = r->get_header_value("Location");
    std::smatch m;
    // Needs a name of its own: the match m points into this string, so a temporary would be gone
    // before m[1] is read.
    std::string set = r->get_header_value("Set-Cookie");
    // At least one hex digit is required, so a header that empties the cookie counts as no cookie.
    if (std::regex_search(set, m, std::regex("pibo_parent=([0-9a-f]+)"))) p.cookie = m[1];
    return p;
  }
  Page get(const std::string& path, const std::string& cookie) { return send("GET", path, {}, cookie, ""); }
  // Sends the server's own address as Origin. Tests for a foreign or absent one must call send()
  // directly.
  Page post(const std::string& path, const Fields& f, const std::string& cookie) {
    return send("POST", path, f, cookie, origin);
  }
  // Sets the parent password on first visit; returns the session cookie.
  std::string setUp(const std::string& mobile, const std::string& childPw, const std::string& parentPw) {
    Page p = post("/parent/setup", {{"mobile", mobile}, {"child_password", childPw}, {"new_password", parentPw}}, "");
    // Does not end the test when it fails; the caller then goes on with an empty cookie, that is,
    // signed out.
    EXPECT_EQ(p.status, 303) << p.body;
    return p.cookie;
  }
  // Reads the token out of the form on the parent's page, as a browser would submit it. It belongs
  // to the session of the given cookie, so it has to be fetched again after a new sign-in. Returns
  // an empty string when the page has no such field.
  std::string csrfOf(const std::string& cookie) {
    std::smatch m;
    std::string body = get("/parent", cookie).body;
    return std::regex_search(body, m, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\"")) ? std::string(m[1]) : "";
  }
  void say(const std::string& token, const std::string& text) {
    srv.post("/apinew/QuestionAisay",
             {{"token", token}, {"type", "1"}, {"ltime", "1"}, {"content", text}, {"status", "0"}});
  }
  // Asking is itself a request that counts as activity: calls at most kActiveGapSeconds apart add
  // the time between them to usedSeconds.
  Json timeLeft(const std::string& token) { return srv.post("/apinew/TimeLeft", {{"token", token}}).json(); }

  TestServer srv{GetParam()};
  std::string tokenA, tokenB, origin;
};

}  // namespace

// Adds up the gaps between neighbouring times and drops each gap above kActiveGapSeconds; a gap of
// exactly that length still counts. For 0, 60, 5000, 5030 the gaps are 60, 4940 and 30, which
// gives 60 + 30 = 90. No request or a single one has no gap and gives 0.
TEST(ParentReportTime, CountsOnlyShortGapsBetweenRequests) {
  struct Case {
    std::vector<long long> times;
    long long seconds;
  } cases[] = {
      {{}, 0},
      {{100}, 0},
      {{100, 160, 400}, 300},
      {{0, ParentReport::kActiveGapSeconds}, ParentReport::kActiveGapSeconds},
      {{0, ParentReport::kActiveGapSeconds + 1}, 0},  // the app was closed in between
      {{0, 60, 5000, 5030}, 90},
      {{0, 400}, 0},  // longer than the app's three minutes between two questions, with room to spare
  };
  for (const auto& c : cases) EXPECT_EQ(ParentReport::activeSeconds(c.times), c.seconds) << c.times.size();
}

TEST_P(ParentTest, NoWrongOrForeignRequestRevealsOrChangesAnything) {
  std::string a = setUp(kMobileA, "childA-pw", "parentA-pw");
  std::string b = setUp(kMobileB, "childB-pw", "parentB-pw");
  ASSERT_FALSE(a.empty());
  say(tokenA, "月亮为什么会变弯");
  say(tokenB, "B的秘密问题");
  // One token per session, taken while both are valid, so that the cases below can pair a good
  // token with the wrong session.
  std::string csrfA = csrfOf(a), csrfB = csrfOf(b);
  ASSERT_FALSE(csrfA.empty());
  // Hex digits like a real cookie value, so it is turned down for being unknown and not for its
  // characters.
  const std::string forged(64, 'a');
  // A complete deletion. The cases using it differ from an accepted one only in session or origin,
  // so their status shows which check refused them.
  const Fields erase = {{"csrf", csrfA}, {"confirm", "yes"}};

  // The cookie and from values go to send() as they are. Two statuses deserve notice: a wrong
  // child's password on a repeated first visit gives 401 and not 409, so the password is judged
  // before the existing parent account is mentioned; and the signed-out page answers 200, so there
  // only the body checks tell whether something leaked.
  struct Case {
    const char* what;
    std::string method, path;
    Fields fields;
    std::string cookie, from;
    int status;
  } cases[] = {
      {"no session", "GET", "/parent", {}, "", "", 200},
      {"forged session", "GET", "/parent", {}, forged, "", 200},
      {"forged session download", "GET", "/parent/export", {}, forged, "", 401},
      {"wrong password", "POST", "/parent/login", {{"mobile", kMobileA}, {"password", "guess"}}, "", origin, 401},
      {"another parent's password",
       "POST",
       "/parent/login",
       {{"mobile", kMobileA}, {"password", "parentB-pw"}},
       "",
       origin,
       401},
      {"second first visit",
       "POST",
       "/parent/setup",
       {{"mobile", kMobileA}, {"child_password", "childA-pw"}, {"new_password", "taken-over"}},
       "",
       origin,
       409},
      {"first visit without the child's password",
       "POST",
       "/parent/setup",
       {{"mobile", kMobileA}, {"child_password", "guess"}, {"new_password", "taken-over"}},
       "",
       origin,
       401},
      {"cross-site limit", "POST", "/parent/limit", {{"csrf", csrfA}, {"minutes", "5"}}, a, "http://evil.example", 403},
      {"cross-site delete", "POST", "/parent/delete", erase, a, "http://evil.example", 403},
      {"cross-site login",
       "POST",
       "/parent/login",
       {{"mobile", kMobileA}, {"password", "parentA-pw"}},
       "",
       "http://evil.example",
       403},
      {"delete without token", "POST", "/parent/delete", {{"confirm", "yes"}}, a, origin, 403},
      {"delete with another session's token",
       "POST",
       "/parent/delete",
       {{"csrf", csrfB}, {"confirm", "yes"}},
       a,
       origin,
       403},
      {"delete without a session", "POST", "/parent/delete", erase, "", origin, 401},
      {"delete with a forged session", "POST", "/parent/delete", erase, forged, origin, 401},
      {"delete unconfirmed", "POST", "/parent/delete", {{"csrf", csrfA}}, a, origin, 400},
      {"limit out of range", "POST", "/parent/limit", {{"csrf", csrfA}, {"minutes", "-3"}}, a, origin, 400},
  };
  // The clock stands still here, so failed sign-ins for A pile up. After three of them the next is
  // answered 429 instead of 401, which matters when adding cases.
  for (const auto& c : cases) {
    Page p = send(c.method, c.path, c.fields, c.cookie, c.from);
    EXPECT_EQ(p.status, c.status) << c.what;
    EXPECT_EQ(p.body.find("月亮为什么会变弯"), std::string::npos) << c.what;
    EXPECT_EQ(p.body.find("B的秘密问题"), std::string::npos) << c.what;
    // A refused request must not hand out a session either.
    EXPECT_TRUE(p.cookie.empty()) << c.what;
  }
  // The other child's parent sees only that child.
  std::string pageB = get("/parent", b).body;
  // Finding B's text here also proves that the searches in the loop looked for something that was
  // really stored.
  EXPECT_NE(pageB.find("B的秘密问题"), std::string::npos);
  EXPECT_EQ(pageB.find("月亮为什么会变弯"), std::string::npos);
  // Nothing changed for A: the day, the limit and the password are as they were.
  std::string pageA = get("/parent", a).body;
  EXPECT_NE(pageA.find("月亮为什么会变弯"), std::string::npos);
  // 0 means no limit, so neither the 5 nor the -3 was taken over.
  EXPECT_EQ(timeLeft(tokenA)["data"]["limitMinutes"], 0);
  at(kTuesday10 + ParentStore::kMaxDelaySeconds);  // the failed sign-ins above slowed the next one
  EXPECT_EQ(post("/parent/login", {{"mobile", kMobileA}, {"password", "parentA-pw"}}, "").status, 303);
}

// Uses the client directly, because Page keeps neither the cookie's attributes nor the other
// headers.
TEST_P(ParentTest, SessionCookieIsHttpOnlyAndStrictAndPagesLoadNothingFromElsewhere) {
  auto c = srv.client();
  httplib::Headers h = {{"Origin", origin}};
  auto r = c->Post(
      "/parent/setup", h,
      TestServer::formEncode({{"mobile", kMobileA}, {"child_password", "childA-pw"}, {"new_password", "parentA-pw"}}),
      "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  std::string set = r->get_header_value("Set-Cookie");
  EXPECT_NE(set.find("HttpOnly"), std::string::npos);
  EXPECT_NE(set.find("SameSite=Strict"), std::string::npos);
  // Cuts the header down to the bare value. The child's name on the page then proves that the
  // session works and that the search for addresses runs on the signed-in page.
  Page p = get("/parent", std::regex_replace(set, std::regex("^pibo_parent=([0-9a-f]+).*$"), "$1"));
  EXPECT_NE(p.body.find("小红"), std::string::npos);
  EXPECT_EQ(p.body.find("://"), std::string::npos);  // every address is of this server
  // Sent without a cookie, so the policy is checked on the signed-out page too. With 'none' as
  // default, a browser loads only what another directive allows.
  auto page = c->Get("/parent");
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
}

TEST_P(ParentTest, FailedSignInsSlowTheNextAttempts) {
  setUp(kMobileA, "childA-pw", "parentA-pw");
  Fields wrong = {{"mobile", kMobileA}, {"password", "nope"}};
  Fields right = {{"mobile", kMobileA}, {"password", "parentA-pw"}};
  // All at one instant: three wrong attempts are still judged, the fourth has to wait.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(post("/parent/login", wrong, "").status, 401);
  // Even the right password waits now, and the other child's parent does not.
  EXPECT_EQ(post("/parent/login", right, "").status, 429);
  // B has no parent password yet, and still gets the same 401 as a wrong password.
  EXPECT_EQ(post("/parent/login", {{"mobile", kMobileB}, {"password", "x"}}, "").status, 401);
  // The first wait is over after two seconds, so the next wrong password is judged again and
  // starts a longer wait, which has ended three seconds later.
  at(kTuesday10 + 2);
  EXPECT_EQ(post("/parent/login", wrong, "").status, 401);
  EXPECT_EQ(post("/parent/login", right, "").status, 429);  // the wait has doubled
  at(kTuesday10 + 5);
  EXPECT_EQ(post("/parent/login", right, "").status, 303);
}

// Requests at 0, 60, 120 and 240 seconds give gaps of 60 + 60 + 120 = 240, the 4 minutes looked
// for on the page.
TEST_P(ParentTest, ShowsTheDayAndTheWeek) {
  std::string a = setUp(kMobileA, "childA-pw", "parentA-pw");
  say(tokenA, "恐龙吃什么");
  at(kTuesday10 + 60);
  say(tokenA, "恐龙大多吃植物哦");
  srv.post("/apinew/SignIn", {{"token", tokenA}, {"faceId", "4"}});
  at(kTuesday10 + 120);
  srv.post("/apinew/Eat", {{"token", tokenA}});
  srv.post("/apinew/Touched", {{"bodyId", "head"}, {"num", "3"}, {"token", tokenA}});
  at(kTuesday10 + 240);
  srv.post("/apinew/RecordGame", {{"token", tokenA}, {"type", "1"}, {"data", "score=7"}});
  // The child's words go into HTML, so markup in them must appear escaped and never as a tag.
  say(tokenA, "<script>alert(1)</script>");
  std::string page = get("/parent", a).body;
  for (const char* shown : {"恐龙吃什么", "恐龙大多吃植物哦", "开心", "head：3 次", "得分 7", "4 分钟", "<svg",
                            "&lt;script&gt;alert(1)&lt;/script&gt;"})
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  // Yesterday was empty.
  std::string yesterday = get("/parent?back=1", a).body;
  EXPECT_EQ(yesterday.find("恐龙吃什么"), std::string::npos);
  EXPECT_NE(yesterday.find("2024-03-04"), std::string::npos);
}

TEST_P(ParentTest, TimeLeftFollowsTheLimitAndTheDay) {
  std::string a = setUp(kMobileA, "childA-pw", "parentA-pw");
  EXPECT_EQ(timeLeft("nope")["code"], -200);
  // Also the first request of the day to be counted; the 300 seconds of the first step run from
  // here.
  EXPECT_EQ(timeLeft(tokenA)["data"]["leftSeconds"], -1);  // no limit
  ASSERT_EQ(post("/parent/limit", {{"csrf", csrfOf(a)}, {"minutes", "10"}}, a).status, 303);
  struct Step {
    long long t;
    long long used, left;
  } steps[] = {
      {kTuesday10 + 300, 300, 300},
      {kTuesday10 + 600, 600, 0},
      {kTuesday10 + 900, 900, 0},
      {kTuesday10 + 86400, 0, 600},  // a new day
  };
  // The steps build on each other. Each is 300 seconds after the last, short enough to count,
  // while leaving one out would make a gap of 600 that does not. Ten minutes are 600 seconds, so
  // 300 remain, then 0, and at 900 used the rest stays at 0 instead of going negative. The next
  // day starts with a single request and no gap, but keeps the limit.
  for (const auto& s : steps) {
    at(s.t);
    Json d = timeLeft(tokenA)["data"];
    EXPECT_EQ(d["usedSeconds"], s.used) << s.t;
    EXPECT_EQ(d["leftSeconds"], s.left) << s.t;
    EXPECT_EQ(d["limitMinutes"], 10);
  }
  a = post("/parent/login", {{"mobile", kMobileA}, {"password", "parentA-pw"}}, "").cookie;  // the session has ended
  // The token is read again because it has to match the new session. Zero minutes lifts the limit.
  ASSERT_EQ(post("/parent/limit", {{"csrf", csrfOf(a)}, {"minutes", "0"}}, a).status, 303);
  EXPECT_EQ(timeLeft(tokenA)["data"]["leftSeconds"], -1);
}

TEST_P(ParentTest, DeletionLeavesNothingAndASecondOneChangesNothing) {
  std::string a = setUp(kMobileA, "childA-pw", "parentA-pw");
  const std::string answer = "星星在很远的地方发光";
  say(tokenA, "星星为什么眨眼");
  say(tokenA, answer);
  say(tokenB, "B也问了星星");
  // Has the child's own answer spoken, so that an audio file made from it exists and must go with
  // the deletion.
  Json p = {{"ak", srv.server().credentials().tulingAk},
            {"text", answer},
            {"uid", "u"},
            {"textStr", ""},
            {"token", nullptr},
            {"flag", 3},
            {"tts", 4},
            {"tone", 21},
            {"type", 5},
            {"asr", 0},
            {"volume", 9}};
  Json tts = srv.postJson("/speech/v2/tts", {{"parameters", p}}).json();
  std::string audio = tts["url"][0].get<std::string>();
  audio = audio.substr(audio.find('/', 7));
  // The audio and the export are checked before deleting, since their absence afterwards would
  // prove nothing otherwise.
  ASSERT_EQ(srv.get(audio).status, 200);
  Page exported = get("/parent/export", a);
  EXPECT_NE(exported.body.find("星星为什么眨眼"), std::string::npos);

  // Kept for the whole test: the same token deletes, signs out and is then replayed.
  std::string csrf = csrfOf(a);
  ASSERT_EQ(post("/parent/delete", {{"csrf", csrf}, {"confirm", "yes"}}, a).status, 303);
  // The session outlives the deletion, so the export still answers, with an empty list.
  Json events = Json::parse(get("/parent/export", a).body)["events"];
  EXPECT_TRUE(events.empty()) << events.dump();
  EXPECT_EQ(srv.get(audio).status, 404);
  std::string log = srv.adminGet("requests").dump();
  EXPECT_EQ(log.find("星星为什么眨眼"), std::string::npos);
  EXPECT_EQ(log.find(kMobileA), std::string::npos);
  EXPECT_NE(log.find("B也问了星星"), std::string::npos);  // the other child keeps everything
  Json stateA = srv.state(kMobileA);
  EXPECT_EQ(stateA.dump().find("小红"), std::string::npos);
  EXPECT_EQ(get("/parent", a).body.find("星星为什么眨眼"), std::string::npos);
  // The app goes on with its token; a replayed deletion after signing out changes nothing.
  say(tokenA, "新的一天");
  ASSERT_EQ(post("/parent/logout", {{"csrf", csrf}}, a).status, 303);
  // Token and confirmation are the ones accepted before; only the ended session makes the
  // difference.
  EXPECT_EQ(post("/parent/delete", {{"csrf", csrf}, {"confirm", "yes"}}, a).status, 401);
  // The parent's password survives the deletion, and the new entry on the page shows that the
  // replay erased nothing.
  std::string b = post("/parent/login", {{"mobile", kMobileA}, {"password", "parentA-pw"}}, "").cookie;
  EXPECT_NE(get("/parent", b).body.find("新的一天"), std::string::npos);
}

// TEST_P bodies run only once their suite is given parameters.
PIBO_ON_BOTH_STORES(ParentTest);
