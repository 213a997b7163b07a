// Request data is data: SQL-like or path-like text changes nothing it should not.
#include <gtest/gtest.h>

#include <fstream>

#include "server/Wire.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

namespace {

// Runs the test once for each store, so that both databases face the same texts.
class HostileStoreInput : public StoreTest {};

}  // namespace

TEST_P(HostileStoreInput, SqlLikeFieldsAreStoredAsTextAndMatchNothing) {
  TestServer srv(GetParam());
  srv.start();
  std::string t = srv.account("13500000001", {{"pcoin", 10}, {"password", "pibo1234"}});
  std::string other = srv.account("13500000002", {{"pcoin", 10}});
  // The strings with a NUL are built with an explicit length, since a plain literal would be cut
  // at the NUL. "nul\0byte" has 8 characters and "\0--" has 3.
  const std::string injections[] = {
      "' OR '1'='1",           "x'); DROP TABLE accounts; --", "1; UPDATE accounts SET pcoin=999",
      "\" OR \"\"=\"",         std::string("nul\0byte", 8),    std::string("\0--", 3),
      "\xff\xfe invalid utf-8"};
  for (const auto& s : injections) {
    // Used as a token, each text belongs to nobody and gets the invalid token code, not a server
    // error.
    EXPECT_EQ(srv.post("/api/UserInfo", {{"token", s}}).json()["code"], -200);
    EXPECT_NE(srv.post("/api/GetToken", {{"mobile", "13500000001' --"}, {"password", s}}).body.find("-1"),
              std::string::npos);
    // Looked up as it is: text PostgreSQL cannot hold (a NUL, bytes that are no UTF-8) matches nothing there either.
    EXPECT_EQ(srv.post("/api/GetToken", {{"mobile", "13500000001" + s}, {"password", "pibo1234"}}).json()["code"], -1)
        << s;
    // The cut to 30 characters shortens the 32 of the UPDATE text. The DROP TABLE text has 28 and
    // stays whole, which the event search further down depends on.
    EXPECT_EQ(srv.post("/apinew/Touched", {{"bodyId", s.substr(0, 30)}, {"num", "1"}, {"token", t}}).json()["code"],
              200);
    EXPECT_EQ(
        srv.post("/apinew/QuestionAisay", {{"token", t}, {"type", "1"}, {"ltime", s}, {"content", s}, {"status", s}})
            .json()["code"],
        200);
    // These fields take numbers, so the texts must be refused. "1; UPDATE ..." starts with a digit
    // and would slip through a parser that stops at the first bad character.
    EXPECT_NE(srv.post("/api/UpdatePcoin", {{"token", t}, {"pcoin", s}}).json()["code"], 200);
    EXPECT_NE(srv.post("/apinew/SignIn", {{"token", t}, {"faceId", s}}).json()["code"], 200);
    EXPECT_NE(srv.post("/apinew/GetInteract", {{"token", t}, {"condition", s}}).json()["code"], 200);
  }
  // Both accounts are intact and unchanged; the texts were kept verbatim.
  EXPECT_EQ(srv.state("13500000001")["pcoin"], 10);
  EXPECT_EQ(srv.state("13500000002")["pcoin"], 10);
  // One touch for each of the seven texts, so none of them was lost or counted twice.
  EXPECT_EQ(srv.state("13500000001")["touchesToday"], 7);
  EXPECT_EQ(srv.post("/api/UserInfo", {{"token", other}}).json()["code"], 200);
  Json events = srv.adminGet("account?mobile=13500000001&events=50")["events"];
  bool found = false;
  for (const auto& e : events)
    if (e["kind"] == "touch" && e["data"]["bodyId"] == "x'); DROP TABLE accounts; --") found = true;
  EXPECT_TRUE(found);
  // The request log still reads as JSON.
  EXPECT_TRUE(srv.adminGet("requests")["requests"].is_array());
}

PIBO_ON_BOTH_STORES(HostileStoreInput);

TEST(HostileInput, PathLikeNamesReachNothingOutsideTheServedFolders) {
  TestServer srv;
  srv.options.dataDir = (srv.dir / "data").string();
  std::filesystem::create_directories(srv.dir / "data" / "pages" / "minigames" / "evil");
  std::filesystem::create_directories(srv.dir / "data" / "stories");
  { std::ofstream(srv.dir / "secret.txt") << "outside"; }
  // The links sit inside served folders and point outside them. Their request paths contain no
  // "..", so a check of the path text alone would miss them.
  std::filesystem::create_symlink(srv.dir / "secret.txt",
                                  srv.dir / "data" / "pages" / "minigames" / "evil" / "index.html");
  std::filesystem::create_symlink(srv.dir / "secret.txt", srv.dir / "data" / "stories" / "link.mp3");
  srv.start();
  // The same way out in several spellings: plain dots, encoded slashes, encoded dots and encoded
  // backslashes, along with a hidden name and a NUL.
  const std::string paths[] = {"/stories/..%2F..%2Fsecret.txt",
                               "/stories/../../secret.txt",
                               "/AssetBundles/Android/..%2F..%2F..%2Fsecret.txt",
                               "/AssetBundles/Android/.hidden",
                               "/minigames/../../secret.txt",
                               "/minigames/climb/%2e%2e/%2e%2e/%2e%2e/secret.txt",
                               "/minigames/evil/",
                               "/stories/link.mp3",
                               "/questionnaire/..%5c..%5csecret.txt",
                               "/tuling/audio/..%2f..%2fsecret.txt",
                               "/minigames/%00climb/"};
  for (const auto& p : paths) {
    Reply r = srv.get(p);
    EXPECT_NE(r.status, 200) << p;
    // "outside" is the content of the secret file, so an error reply may not carry it either.
    EXPECT_EQ(r.body.find("outside"), std::string::npos) << p;
  }
  EXPECT_EQ(srv.postRaw("/__admin/bundle?name=../../x", "bytes", "application/octet-stream").status, 400);
  EXPECT_FALSE(std::filesystem::exists(srv.dir / "x"));
}

TEST(HostileInput, NumbersAreParsedStrictly) {
  // Spaces around a number are fine, but the rest of the text has to be a decimal number. NaN and
  // inf are refused, and so is 1e400, which is beyond the range of a double.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"5", true},     {" 5 ", true},  {"-1", true},   {"2.5", true},    {"1e3", true}, {"5abc", false},
               {"0x10", false}, {"NaN", false}, {"inf", false}, {"1e400", false}, {"", false},   {"--5", false}};
  for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text).has_value(), c.ok) << c.text;
  // Twenty digits do not fit in 64 bits, and the value has to be refused, not clamped. "2.0" is
  // refused although its value is whole.
  EXPECT_FALSE(parseInt("99999999999999999999").has_value());
  EXPECT_FALSE(parseInt("2.0").has_value());
  EXPECT_EQ(formatNumber(100), "100");
  EXPECT_EQ(formatNumber(73.2), "73.2");
  // At most six decimals are kept, and 73.2 above shows that no zeros are added to fill them up.
  EXPECT_EQ(formatNumber(99.7222222), "99.722222");

  TestServer srv;
  srv.start();
  std::string t = srv.account("13500000003", {{"pcoin", 10}, {"power", 1}});
  // Too large, in exponent form, negative and hexadecimal. The balance of 10 at the end shows that
  // no purchase was charged.
  for (const char* n : {"99999999999999999999", "1e2", "-5", "0x1"})
    EXPECT_NE(srv.post("/apinew/BuyPower", {{"token", t}, {"num", n}}).json()["code"], 200) << n;
  // Malformed escapes are kept as they are, and an oversized body is refused, not read.
  EXPECT_EQ(srv.postRaw("/api/UserInfo", "token=%zz%4", "application/x-www-form-urlencoded").json()["code"], -200);
  // 33 MiB of body. The check is only for something other than 200, which also allows for a
  // connection closed before a reply arrives.
  Reply huge = srv.postRaw("/api/UserInfo", std::string(33 * 1024 * 1024, 'a'), "application/octet-stream");
  EXPECT_NE(huge.status, 200);
  EXPECT_EQ(srv.state("13500000003")["pcoin"], 10);
}
