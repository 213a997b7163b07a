// What one request may cost the server: nesting, lengths, byte ranges, the request log, the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <fstream>

#include "server/RequestLog.h"
#include "support/RawSocket.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

namespace {

using Clock = std::chrono::steady_clock;

// Sends requests that are too deep, too long, contradictory or out of range, and checks that each
// gets the right answer promptly and that the server keeps working. Tests of the header rules
// write raw bytes to a socket, because an HTTP client library would put its own lengths in; the
// others use the test server's helpers or its client. Two tests drive RequestLog directly, without
// a server. Options and data files are set up before start, and a changed option is followed by a
// new start.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

long long msSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

int statusOf(const std::string& reply) {
  // The status is read at offset 9, behind the version and a space, and "HTTP/1.1 400" is exactly
  // 12 characters. Anything shorter or different gives 0, which no test expects.
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
  return std::atoi(reply.c_str() + 9);
}

}  // namespace

TEST(RequestLimits, DeeplyNestedJsonIsRefusedAndTheServerLivesOn) {
  TestServer srv;
  srv.start();
  // This is 100000 bytes of well-formed JSON, since nested(2) gives [[]], so depth is the only
  // reason to refuse it.
  const std::string deep = nested(50000);
  const std::string deepObject = "{\"a\":" + deep + "}";
  struct Case {
    const char* what;
    // The lambdas hold deep, deepObject and srv by reference and run only in the loop below, while
    // all three are alive.
    std::function<Reply()> send;
  } cases[] = {
      {"JSON body", [&] { return srv.postRaw("/api/UserInfo", deep, "application/json"); }},
      {"JSON body of a stand-in", [&] { return srv.postRaw("/v2/app/conversation", deepObject, "application/json"); }},
      {"form field",
       [&] {
         return srv.post("/api/UserInfo", {{"token", "x"}, {"parameters", deepObject}});
       }},
      {"multipart field",
       [&] {
         return srv.postMultipart("/api/UserInfo", {{"parameters", deepObject, "", ""}, {"token", "x", "", ""}});
       }},
      {"query",  // as deep as a request line may carry
       [&] {
         return srv.get("/api/UserInfo?" +
                        TestServer::formEncode({{"token", "x"}, {"p", "{\"a\":" + nested(1000) + "}"}}));
       }},
      {"admin body",
       [&] {
         return srv.postRaw("/__admin/account", "{\"mobile\":\"13500009999\",\"profile\":" + deepObject + "}",
                            "application/json");
       }},
  };
  for (const auto& c : cases) {
    Reply r = c.send();
    EXPECT_EQ(r.status, 400) << c.what;
    EXPECT_EQ(r.json()["msg"], "request nested too deep") << c.what;
    // An ordinary request after every refusal shows the process survived; if it did not, the
    // remaining cases would mean nothing, hence the ASSERT.
    ASSERT_EQ(srv.post("/api/UserInfo", {{"token", "pibo-demo-token"}}).json()["code"], 200) << "after " << c.what;
  }
  // Nesting as deep as the limit is still data.
  EXPECT_EQ(srv.postRaw("/api/UserInfo", nested(kMaxJsonDepth), "application/json").status, 200);
  // One level more is refused, so the limit itself is the last depth accepted.
  EXPECT_EQ(srv.postRaw("/api/UserInfo", nested(kMaxJsonDepth + 1), "application/json").status, 400);
  // The log kept the refused requests, shortened, and still reads as JSON.
  Json log = srv.adminGet("requests?path=/api/UserInfo")["requests"];
  ASSERT_TRUE(log.is_array());
  // The list runs from oldest to newest, so entry 0 is the first case, whose body was deep. Its
  // kept text is cut below 70000 bytes, while bodySize still tells the 100000 that arrived.
  EXPECT_LE(log[0]["body"].get<std::string>().size(), 70000u);
  EXPECT_EQ(log[0]["bodySize"], deep.size());
}

TEST(RequestLimits, MaskJsonStopsAtTheDepthLimit) {
  Json deep = Json::array();
  // Each turn wraps the value in one more array. Building it in memory keeps the parser and its
  // own depth check out of this test.
  for (int i = 0; i < 5000; ++i) deep = Json::array({std::move(deep)});
  Json masked = RequestLog::maskJson(deep);
  const Json* at = &masked;
  size_t depth = 0;
  // The walk goes down through the first element and stops at the text that replaced the rest, so
  // depth counts just the arrays that were kept.
  while (at->is_array() && !at->empty()) {
    at = &(*at)[0];
    ++depth;
  }
  EXPECT_EQ(depth, kMaxJsonDepth);
  EXPECT_EQ(*at, "(nested too deep)");
}

TEST(RequestLimits, RequestLogMemoryHasACeiling) {
  // Huge names, values and bodies are kept shortened.
  RequestLog log;
  const std::string huge(1024 * 1024, 'n');
  // Each round records about 6 MiB in the form request and 2 MiB in the JSON one. Ten rounds make
  // some 80 MiB, which has to come out below 400 KiB.
  for (int i = 0; i < 10; ++i) {
    Request req;
    req.method = "POST";
    req.path = "/api/UserInfo";
    req.isForm = true;
    req.fields.push_back({huge, huge, "", "", false});
    // Here the long text is a key inside a JSON value, so shortening field names and plain values
    // alone would not be enough.
    req.fields.push_back({"f", "{\"" + huge + "\": 1}", "", "", false});
    req.query.push_back({huge, "v"});
    req.headers.push_back({huge, huge});
    log.record(req, 0);
    Request json;
    json.method = "POST";
    json.path = "/tuling/chat";
    json.body = "{\"" + huge + "\": \"" + huge + "\"}";
    log.record(json, 0);
  }
  EXPECT_LT(dumpJson(log.list(0, "", 0)).size(), 400u * 1024);

  // Many fields: only the first ones are kept, the rest counted.
  Request many;
  many.method = "POST";
  many.path = "/api/UserInfo";
  many.isForm = true;
  for (int i = 0; i < 5000; ++i)
    many.fields.push_back({"k" + std::to_string(i), std::string(1000, 'v'), "", "", false});
  log.record(many, 0);
  Json last = log.list(0, "", 1)[0];
  // How many fields are kept is left open, but kept and counted ones must add up to 5000: with
  // 1000 kept, 4000 are reported.
  EXPECT_EQ(last["itemsNotKept"], 5000 - last["fields"].size());
  EXPECT_LT(dumpJson(last).size(), 1024u * 1024);

  // Together the entries stay under the byte ceiling; the newest are the ones kept.
  RequestLog small(4000, 1024 * 1024);
  for (int i = 0; i < 200; ++i) {
    Request req;
    req.method = "POST";
    req.path = "/p" + std::to_string(i);
    req.body = std::string(60000, 'b');
    small.record(req, 0);
  }
  Json kept = small.list(0, "", 0);
  // The dump may pass the ceiling a little, because JSON adds names, quotes and punctuation. The
  // lower bound below rules out a log that empties itself when full.
  EXPECT_LT(dumpJson(kept).size(), 1100u * 1024);
  EXPECT_GT(kept.size(), 5u);
  EXPECT_EQ(kept.back()["path"], "/p199");
}

TEST(RequestLimits, BadLengthsAreAnsweredAtOnce) {
  TestServer srv;
  srv.start();
  struct Case {
    const char* headers;
    // Malformed or contradictory framing gives 400, a length that is readable but too large 413,
    // and a transfer coding that is not supported 501.
    int status;
  } cases[] = {
      {"Content-Length: -1\r\n", 400},
      {"Content-Length: 99999999999999999999999\r\n", 400},
      {"Content-Length: 1e3\r\n", 400},
      {"Content-Length: 10\r\nContent-Length: 12\r\n", 400},
      {"Content-Length: 40000000\r\n", 413},
      {"Transfer-Encoding: gzip\r\n", 501},
      {"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", 400},
      {"Content-Length : 5\r\n", 400},
      {"Content-Length\t: 5\r\n", 400},
      {"Transfer-Encoding : chunked\r\n", 400},
      {"Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", 400},
      {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 400},
  };
  for (const auto& c : cases) {
    RawSocket s(srv.port());
    ASSERT_TRUE(s.connected());
    auto t0 = Clock::now();
    // Only the headers go out and no body follows, so an answer within a second shows that the
    // server decided from the headers alone.
    s.send(std::string("POST /api/UserInfo HTTP/1.1\r\nHost: x\r\n") + c.headers + "\r\n");
    std::string reply = s.receiveReply(3000);
    EXPECT_EQ(statusOf(reply), c.status) << c.headers;
    EXPECT_LT(msSince(t0), 1000) << c.headers;
    // When the length of the body is in doubt, nobody can tell where the next request would begin,
    // so the connection has to be closed and each case opens its own.
    EXPECT_TRUE(s.closedWithin(1000)) << c.headers;
  }
}

TEST(RequestLimits, PostsWithoutALengthHaveNoBody) {
  TestServer srv;
  srv.start();
  // All four requests share this socket. If the server waited for a body, or left part of a reply
  // unsent, the next round would time out or read the wrong status.
  RawSocket s(srv.port());
  ASSERT_TRUE(s.connected());
  for (const char* path :
       {"/__admin/requests/clear", "/__admin/fault/clear", "/__admin/tuling/expire", "/api/UserInfo"}) {
    auto t0 = Clock::now();
    s.send(std::string("POST ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n");  // one keep-alive connection
    std::string reply = s.receiveReply(3000);
    EXPECT_EQ(statusOf(reply), 200) << path;
    EXPECT_LT(msSince(t0), 1000) << path;
  }
}

TEST(RequestLimits, ClockRefusesTimesOutOfRange) {
  TestServer srv;
  srv.start();
  // The clock is frozen, so the equality checks below hold however long the test takes.
  long long now = srv.admin("clock", {{"time", 1700000000}, {"frozen", true}})["now"];
  ASSERT_EQ(now, 1700000000);
  // Adding 9223372036854775807, the largest signed 64-bit number, to the current time would
  // overflow, and 18446744073709551615 fits only an unsigned one. Either could wrap to a plausible
  // time if it were not checked first.
  const std::string refused[] = {R"({"advance": 9223372036854775807})",
                                 R"({"advance": -9223372036854775808})",
                                 R"({"advance": 18446744073709551615})",
                                 R"({"time": 18446744073709551615})",
                                 R"({"time": -1})",
                                 R"({"advance": 253402300799})"};
  for (const auto& body : refused) {
    Reply r = srv.postRaw("/__admin/clock", body, "application/json");
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(srv.adminGet("clock")["now"], 1700000000) << body;
  }
  EXPECT_EQ(srv.admin("clock", {{"advance", 86400}})["now"], 1700086400);
  // This goes back by exactly the current value and lands on 0, which is still accepted, whereas
  // -1 was refused above.
  EXPECT_EQ(srv.admin("clock", {{"advance", -1700086400}})["now"], 0);
}

TEST(RequestLimits, OverlappingRangesAreMerged) {
  TestServer srv;
  srv.options.dataDir = (srv.dir / "data").string();
  std::filesystem::create_directories(srv.dir / "data" / "stories");
  std::string bytes;
  // The repeating alphabet gives neighbouring offsets different letters, so a slice that is off by
  // one does not compare equal.
  for (int i = 0; i < 32768; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the server starts.
  std::ofstream(srv.dir / "data" / "stories" / "s.mp3", std::ios::binary) << bytes;
  srv.start();
  auto cli = srv.client();
  auto get = [&](const std::string& range) { return cli->Get("/stories/s.mp3", {{"Range", "bytes=" + range}}); };

  // Five hundred copies of the full range would come to about 16 MB if each were served; merged,
  // they are the 32768 bytes once.
  std::string many = "0-32767";
  for (int i = 1; i < 500; ++i) many += ",0-32767";
  auto r = get(many);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 206);
  EXPECT_EQ(r->body, bytes);

  // Range ends are inclusive: 0-9 and 5-19 overlap, 20 follows directly on 19, and the result is
  // 0-29, which is 30 bytes.
  r = get("0-9,5-19,20-29");  // overlapping and adjacent: one part
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 206);
  EXPECT_EQ(r->body, bytes.substr(0, 30));
  EXPECT_EQ(r->get_header_value("Content-Range"), "bytes 0-29/32768");

  // The last 100 bytes are 32668-32767 and lie inside 32000-32767, so 768 bytes come back.
  r = get("-100,32000-");  // the tail twice
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, bytes.substr(32000));

  r = get("0-1,10-11");  // apart: two parts
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 206);
  EXPECT_EQ(r->get_header_value("Content-Type").rfind("multipart/byteranges", 0), 0u);
  // Four bytes of data and the headers of two parts stay far below this, while a reply with the
  // whole file would not.
  EXPECT_LT(r->body.size(), 1000u);

  // The file ends at offset 32767, so this range starts behind it and there is nothing to send.
  r = get("40000-");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 416);
}

TEST(RequestLimits, ReplyUrlsUseThePublicUrlWhenOneIsSet) {
  TestServer srv;
  srv.options.publicUrl = "https://pibo.example.org/srv/";
  srv.start();
  auto cli = srv.client();
  auto r = cli->Get("/api.php/Index/version", {{"Host", "evil.example:81"}});
  ASSERT_TRUE(r);
  // The configured address wins over the Host header, and its trailing slash does not become a
  // double one before download.
  EXPECT_EQ(Json::parse(r->body)["data"]["adrUrl"], "https://pibo.example.org/srv/download/Pibo.apk");
  srv.stop();

  srv.options.publicUrl = "";  // without one: as the client addressed the server
  srv.start();
  // The client is made anew for the restarted server, whose port may differ from the first.
  cli = srv.client();
  struct HostCase {
    const char* host;
    bool kept;
  } hosts[] = {{"192.168.1.5:8080", true},
               {"pibo.local", true},
               {"[::1]:81", true},
               {"evil.example/x", false},
               {"a b", false},
               {"[zz]", false},
               {"x:123456", false},
               {"x:", false},
               {"x:8a", false},
               {"[::1", false},
               {"evil\"><script>", false}};
  for (const auto& h : hosts) {
    r = cli->Get("/api.php/Index/version", {{"Host", h.host}});
    ASSERT_TRUE(r) << h.host;
    // A well-formed host is echoed, with its port if it has one. Any other falls back to the
    // loopback address and the real port, so none of its text gets into the reply.
    std::string expected = h.kept ? std::string("http://") + h.host : "http://127.0.0.1:" + std::to_string(srv.port());
    EXPECT_EQ(Json::parse(r->body)["data"]["adrUrl"], expected + "/download/Pibo.apk") << h.host;
  }
  srv.stop();

  // A wrong scheme, a missing host, a space, a query and a user part each stop the start, so a bad
  // setting shows up before any request is served.
  for (const char* bad : {"ftp://x", "http://", "http://a b", "http://x/?q=1", "http://user@x"}) {
    srv.options.publicUrl = bad;
    EXPECT_THROW(srv.start(), std::runtime_error) << bad;
  }
}
