// The reply text that pibo-server writes itself, against what the JSON library writes for the same
// value (the app and the stored rows were made with the library's text), and the token digest.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "server/Secrets.h"
#include "server/Wire.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

namespace {

// With the replace handler the library writes U+FFFD for ill-formed UTF-8, where its default would
// throw, so broken texts have an expected result too. The -1 means no line breaks or indentation.
std::string libraryText(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

TEST(WireText, MatchesTheLibraryByteForByte) {
  const std::string cases[] = {
      "", "plain", "quote \" and backslash \\ and slash /", std::string("nul \0 byte", 10), "\b\t\n\f\r",
      "\x01\x1f\x7f", "中文 小朋友 Pibo跳天梯", "\xF0\x9F\x98\x80 emoji",
      // Not well-formed: lone continuation, cut sequences, overlongs, surrogates, past U+10FFFF.
      "\x80", "a\xC3", "\xE4\xB8", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80",
      "ok\xFFok", "\xC3\xA9\xC3"};
  for (const auto& s : cases) {
    EXPECT_EQ(dumpJson(Json(s)), libraryText(Json(s))) << ::testing::PrintToString(s);
    // Keys need the same escaping as values, so each text is tried in both places.
    Json keyed = Json::object();
    keyed[s] = s;
    EXPECT_EQ(dumpJson(keyed), libraryText(keyed)) << ::testing::PrintToString(s);
  }
  // The integers reach both ends of the signed and unsigned ranges. 2.0 and -0.0 have to keep
  // their decimal part, and NaN, which JSON cannot express, is null in the library's text.
  const Json values[] = {nullptr,
                         true,
                         false,
                         0,
                         -1,
                         42,
                         INT64_MIN,
                         INT64_MAX,
                         UINT64_MAX,
                         0.5,
                         -0.0,
                         1e300,
                         2.0,
                         73.2,
                         std::nan(""),
                         Json::array(),
                         Json::object(),
                         Json::parse(R"({"code":200,"data":{"a":[1,"x",{"b":null}],"c":[]},"msg":"SUCCESS"})")};
  for (const auto& v : values) EXPECT_EQ(dumpJson(v), libraryText(v)) << libraryText(v);

  // Texts of random bytes, most of them the ones that need care.
  std::mt19937 rng(20270103);
  // The length 19 is given because the literal is a list of single bytes, not text; the NUL is
  // added as a std::string since a C string would end at it. Bytes are drawn one by one, so lead
  // and continuation bytes, those of 中 included, meet in valid and broken sequences.
  const std::string alphabet =
      std::string("a\"\\/\x01\x1f\x7f\x80\xBF\xC2\xDF\xE0\xED\xEF\xF0\xF4\xF5\xFF\n", 19) + "中" + std::string(1, '\0');
  for (int n = 0; n < 3000; ++n) {
    std::string s;
    for (size_t len = rng() % 12; len > 0; --len) s += alphabet[rng() % alphabet.size()];
    Json j = Json::array({s, Json::object({{s, 1}})});
    // Stops at the first difference; the fixed seed makes the same text fail again on the next
    // run.
    ASSERT_EQ(dumpJson(j), libraryText(j)) << ::testing::PrintToString(s);
  }
}

TEST(WireText, UserInfoReplyIsTheLibraryText) {
  TestServer srv;
  srv.start();
  std::string token = srv.account(
      "13500000009", {{"profile", {{"userName", "小\"明\"\t\\"}, {"realName", "\u0001名"}, {"dream", "🚀 / 月"}}}});
  Reply r = srv.post("/api/UserInfo", {{"token", token}});
  ASSERT_EQ(r.status, 200);
  Json parsed = Json::parse(r.body);
  EXPECT_EQ(parsed["data"]["userName"], "小\"明\"\t\\");
  // Parsing and writing the body again gives the same bytes only if the server escaped the quotes,
  // tab, backslash, control character and emoji just as the library does.
  EXPECT_EQ(r.body, libraryText(parsed));
}

TEST(WireText, Sha256OfKnownTexts) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256HexUpper("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  // A million bytes are exactly 15,625 blocks of 64, so the padding needs a block of its own after
  // many full ones.
  EXPECT_EQ(sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
