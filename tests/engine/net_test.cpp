/*
 * Checks the HTTP client over real sockets on loopback and over an in-process transport with
 * scripted replies. A test builds an HttpRequest, hands it to send and then pumps the client on
 * its own thread until the request is done; nothing arrives between pumps. Loopback handlers run
 * on the server's threads, so what they record sits behind a mutex or in an atomic, and routes are
 * registered before the server starts. A finished request ends as a success, an HTTP error, a
 * transport error or an abort, and the tests pin down which one together with the bytes that were
 * kept.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/json/Json.h"
#include "engine/net/HttpClient.h"
#include "engine/net/InProcessTransport.h"
#include "support/loopback_server.h"

using namespace engine;
using testsupport::LoopbackServer;
using testsupport::pumpUntil;

namespace {

// True means the request finished, not that it went well: a timeout or a refused connection also
// counts as done, so callers still check succeeded() or result().
bool pumpDone(HttpClient& client, const std::shared_ptr<HttpRequest>& r) {
    return pumpUntil([&] { client.pump(); }, [&] { return r->isDone(); });
}

// A loopback port with nobody listening on it.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero from the initialiser, so the kernel picks a free port; getsockname
    // below is what tells us which one.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The socket was bound but never put into listening, and now it is gone, so a connection to
    // this port is refused at once instead of hanging.
    close(fd);
    return ntohs(addr.sin_port);
}

std::string allByteValues() {
    // Appending char by char keeps the zero byte at index 0, which building from a C string would
    // take as the end. CR, LF and the values above 127 are in the run as well.
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

}  // namespace

// The bounds come from settings; a value that is missing, not a number or not positive keeps
// its default.
TEST(HttpLimitsTest, SettingsOverrideTheDefaultsOneByOne) {
    const HttpLimits defaults;
    // A string of digits counts as a number, so "9000" is taken as 9000, while "lots" is not. The
    // entries -4 and 0 cover both sides of "not positive", and the low speed rate and the package
    // cap are left out to cover "missing".
    const HttpLimits l = HttpLimits::from(Json{{"connectTimeoutMs", 2500},
                                               {"totalTimeoutMs", "9000"},
                                               {"lowSpeedSeconds", -4},
                                               {"maxJsonBytes", "lots"},
                                               {"maxAudioBytes", 123456},
                                               {"maxBundleBytes", 0}});
    EXPECT_EQ(l.connectTimeoutMs, 2500);
    EXPECT_EQ(l.totalTimeoutMs, 9000);
    EXPECT_EQ(l.lowSpeedSeconds, defaults.lowSpeedSeconds);
    EXPECT_EQ(l.lowSpeedBytesPerSecond, defaults.lowSpeedBytesPerSecond);
    EXPECT_EQ(l.maxReplyBytes(ReplyKind::Json), defaults.maxJsonBytes);
    EXPECT_EQ(l.maxReplyBytes(ReplyKind::Audio), 123456u);
    EXPECT_EQ(l.maxReplyBytes(ReplyKind::Bundle), defaults.maxBundleBytes);
    EXPECT_EQ(l.maxReplyBytes(ReplyKind::Package), defaults.maxPackageBytes);
    // Settings of the wrong shape, here an array instead of an object, give the defaults and do
    // not throw.
    EXPECT_EQ(HttpLimits::from(Json::array()).totalTimeoutMs, defaults.totalTimeoutMs);
}

// --- against a real server on loopback ---

TEST(HttpClientLoopback, FormPostSendsFieldsInGivenOrder) {
    LoopbackServer srv;
    std::mutex m;
    std::string body, contentType;
    srv.server.Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        body = req.body;
        contentType = req.get_header_value("Content-Type");
        res.set_content("SUCCESS", "text/plain");
    });
    ASSERT_TRUE(srv.start());

    HttpClient client;
    auto r = HttpRequest::post(srv.url("/form"));
    r->field("token", "t-1").field("num", 3).field("bodyId", "x y&z=\xE4\xBD\xA0");
    client.send(r);
    // A request counts as in flight from send on, before the first pump has moved any data.
    EXPECT_EQ(client.inFlight(), 1u);
    ASSERT_TRUE(pumpDone(client, r));

    EXPECT_TRUE(r->succeeded()) << r->error();
    EXPECT_EQ(r->responseCode(), 200);
    EXPECT_EQ(r->text(), "SUCCESS");
    EXPECT_EQ(client.inFlight(), 0u);
    // The handler wrote these strings on a server thread; taking the same mutex makes its writes
    // visible here.
    std::lock_guard lock(m);
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
    // Fields keep the order of the calls and the number 3 is written as text. A space becomes %20,
    // not a plus sign, and & and = inside a value become %26 and %3D, since otherwise "x y&z="
    // would split into a second field. Bytes outside ASCII are escaped one by one.
    EXPECT_EQ(body, "token=t-1&num=3&bodyId=x%20y%26z%3D%E4%BD%A0");
}

TEST(HttpClientLoopback, MultipartCarriesBinaryBytesUnchanged) {
    LoopbackServer srv;
    std::mutex m;
    httplib::MultipartFormData speech, params;
    bool hasSpeech = false;
    srv.server.Post("/chat", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        hasSpeech = req.has_file("speech");
        speech = req.get_file_value("speech");
        params = req.get_file_value("parameters");
        res.set_content("{}", "application/json");
    });
    ASSERT_TRUE(srv.start());

    // Every byte value, and the bytes that end a part, must arrive as they were.
    std::string audio = allByteValues() + "\r\n--\r\n" + std::string(1024, '\0') + allByteValues();
    HttpClient client;
    auto r = HttpRequest::post(srv.url("/chat"));
    // Adding a binary field turns the whole form into multipart, so the text field travels as a
    // part too; the handler reads it back with get_file_value like the speech.
    r->field("parameters", R"({"type":0,"asr":2})").binaryField("speech", audio, "rec.amr", "audio/amr");
    client.send(r);
    ASSERT_TRUE(pumpDone(client, r));
    EXPECT_TRUE(r->succeeded()) << r->error();

    std::lock_guard lock(m);
    // get_file_value gives an empty value for a part that is absent, so its presence is checked on
    // its own before the contents are compared.
    ASSERT_TRUE(hasSpeech);
    EXPECT_EQ(speech.content.size(), audio.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print the 1542 bytes of binary data
    // (256 + 6 + 1024 + 256); the size check above already tells of a cut.
    EXPECT_TRUE(speech.content == audio);
    EXPECT_EQ(speech.filename, "rec.amr");
    EXPECT_EQ(speech.content_type, "audio/amr");
    EXPECT_EQ(params.content, R"({"type":0,"asr":2})");
}

TEST(HttpClientLoopback, RawBodyWithHeadersAndReplyHeaders) {
    LoopbackServer srv;
    std::mutex m;
    std::string body, type, auth, accept;
    srv.server.Post("/v2/app/conversation", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        body = req.body;
        type = req.get_header_value("Content-Type");
        auth = req.get_header_value("Authorization");
        accept = req.get_header_value("Accept");
        res.set_header("X-Request-Id", "r-7");
        res.set_content(R"({"conversation_id":"c-1"})", "application/json");
    });
    ASSERT_TRUE(srv.start());

    HttpClient client;
    auto r = HttpRequest::post(srv.url("/v2/app/conversation"));
    // A raw body goes out exactly as given with the content type named here, with no form encoding
    // around it.
    r->body(R"({"app_id":"a"})", "application/json")
        .header("Authorization", "Bearer k-123")
        .header("Accept", "application/octet-stream");
    client.send(r);
    ASSERT_TRUE(pumpDone(client, r));

    EXPECT_TRUE(r->succeeded()) << r->error();
    EXPECT_EQ(r->text(), R"({"conversation_id":"c-1"})");
    // The server sent X-Request-Id and the lookup uses lower case: header names match whatever
    // their case. An absent header gives an empty optional, which value_or turns into a plain
    // mismatch.
    EXPECT_EQ(r->responseHeader("x-request-id").value_or(""), "r-7");
    EXPECT_EQ(r->responseHeader("content-type").value_or(""), "application/json");
    std::lock_guard lock(m);
    EXPECT_EQ(body, R"({"app_id":"a"})");
    EXPECT_EQ(type, "application/json");
    EXPECT_EQ(auth, "Bearer k-123");
    EXPECT_EQ(accept, "application/octet-stream");
}

// The reply's first piece must be readable while the server holds the rest back, for a chunked
// reply (length unknown) and a sized one (progress known). Pumping must never wait for the peer.
TEST(HttpClientLoopback, BytesAreReadableWhileTheReplyArrives) {
    struct Case {
        const char* path;
        float progressMidway;
    };
    for (Case c : {Case{"/chunked", 0.0f}, Case{"/sized", 0.5f}}) {
        SCOPED_TRACE(c.path);
        LoopbackServer srv;
        std::atomic<bool> release{false};
        // The wait is bounded at 5000 naps of a millisecond, so if an assertion leaves the test
        // before release is set, the server's thread still comes to an end.
        auto holdBack = [&] {
            for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        srv.server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
                sink.write("data:{\"answer\":\"a\"}\n", 20);
                holdBack();
                sink.write("data:{\"answer\":\"b\"}\n", 20);
                sink.done();
                return true;
            });
        });
        srv.server.Get("/sized", [&](const httplib::Request&, httplib::Response& res) {
            // The provider is called again with the offset reached so far: at 0 it sends the first
            // 20 bytes, at 20 it holds back and then sends the other 20. With 40 announced, the
            // midway progress is 20 / 40 = 0.5; the chunked reply announces no length and stays at
            // 0.
            res.set_content_provider(40, "text/plain", [&](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0) holdBack();
                sink.write(offset == 0 ? "data:{\"answer\":\"a\"}\n" : "data:{\"answer\":\"b\"}\n", 20);
                return true;
            });
        });
        ASSERT_TRUE(srv.start());

        HttpClient client;
        auto r = client.send(HttpRequest::get(srv.url(c.path)));
        auto slowest = std::chrono::steady_clock::duration::zero();
        // Keeps the longest single pump, not the sum, because the rule is that no one call may
        // block the frame it runs in.
        auto timedPump = [&] {
            auto t0 = std::chrono::steady_clock::now();
            client.pump();
            slowest = std::max(slowest, std::chrono::steady_clock::now() - t0);
        };
        // Also stops when the request is done, so an early failure shows up in the next check
        // instead of using up the whole waiting time.
        ASSERT_TRUE(pumpUntil(timedPump, [&] { return r->bytesReceived() >= 20 || r->isDone(); }));
        EXPECT_FALSE(r->isDone());
        EXPECT_EQ(r->text(), "data:{\"answer\":\"a\"}\n");
        EXPECT_EQ(r->responseCode(), 200);
        EXPECT_FLOAT_EQ(r->downloadProgress(), c.progressMidway);
        // A few more pumps while the server still holds back change nothing and return at once.
        for (int i = 0; i < 20; ++i) timedPump();
        EXPECT_FALSE(r->isDone());
        EXPECT_EQ(r->bytesReceived(), 20u);

        // Must come before the next wait: the server sends the second piece only after it sees
        // this flag or its own bound runs out.
        release = true;
        ASSERT_TRUE(pumpUntil(timedPump, [&] { return r->isDone(); }));
        EXPECT_TRUE(r->succeeded()) << r->error();
        EXPECT_EQ(r->text(), "data:{\"answer\":\"a\"}\ndata:{\"answer\":\"b\"}\n");
        EXPECT_FLOAT_EQ(r->downloadProgress(), 1.0f);
        // The server holds back for five seconds or more unless released, so a pump that waited
        // for the peer would go far past this bound, while a slow machine still has room.
        EXPECT_LT(slowest, std::chrono::milliseconds(1000));
    }
}

TEST(HttpClientLoopback, HttpErrorAndTransportErrorAreTold) {
    LoopbackServer srv;
    srv.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such page", "text/plain");
    });
    ASSERT_TRUE(srv.start());

    HttpClient client;
    auto notFound = client.send(HttpRequest::get(srv.url("/missing")));
    // Sent while the first request is still open, so both failures run side by side in one client
    // and must not be mixed up.
    auto refused = client.send(HttpRequest::get("http://127.0.0.1:" + std::to_string(closedPort()) + "/x"));
    ASSERT_TRUE(pumpUntil([&] { client.pump(); }, [&] { return notFound->isDone() && refused->isDone(); }));

    EXPECT_EQ(notFound->result(), HttpResult::HttpError);
    EXPECT_TRUE(notFound->isHttpError());
    EXPECT_FALSE(notFound->isTransportError());
    EXPECT_EQ(notFound->responseCode(), 404);
    // The body of an HTTP error is kept, so a caller can still read what the server said about it.
    EXPECT_EQ(notFound->text(), "no such page");
    EXPECT_NE(notFound->error().find("404"), std::string::npos);

    EXPECT_EQ(refused->result(), HttpResult::TransportError);
    EXPECT_TRUE(refused->isTransportError());
    EXPECT_FALSE(refused->isHttpError());
    // No status line ever came, so the code stays 0; this tells a refused connection from a server
    // that answered with an error.
    EXPECT_EQ(refused->responseCode(), 0);
    EXPECT_FALSE(refused->error().empty());
}

TEST(HttpClientLoopback, OnlyHttpSchemesAreFetched) {
    // An address taken from a reply must not make the client read local files.
    HttpClient client;
    // A refused scheme is reported through the request's result like other failures; send does not
    // throw, and the caller pumps as usual.
    auto r = client.send(HttpRequest::get("file:///etc/hostname"));
    ASSERT_TRUE(pumpDone(client, r));
    EXPECT_EQ(r->result(), HttpResult::TransportError);
    EXPECT_TRUE(r->bytes().empty());
}

// Every reply has a cap by its kind: announced or not, endless or not, the request fails there.
TEST(HttpClientLoopback, AReplyPastItsCapFails) {
    LoopbackServer srv;
    auto sizeOf = [](const httplib::Request& req) { return std::stoul(req.matches[1]); };
    // set_content announces the length, so here the client can learn from the header that the
    // reply is too big. The chunked route below gives no length, and the excess shows only as
    // bytes arrive.
    srv.server.Get(R"(/sized/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(sizeOf(req), 'a'), "application/json");
    });
    srv.server.Get(R"(/chunked/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        const size_t total = sizeOf(req);
        // total is captured by value because the provider runs after the handler has returned,
        // when the handler's locals are gone. A total of 10001 goes out as ten pieces of 1000 and
        // one of a single byte.
        res.set_chunked_content_provider("audio/mpeg", [total](size_t offset, httplib::DataSink& sink) {
            if (offset >= total) {
                sink.done();
                return true;
            }
            return sink.write(std::string(std::min<size_t>(1000, total - offset), 'b').data(),
                              std::min<size_t>(1000, total - offset));
        });
    });
    // Never calls done, so this reply ends only when a write fails, which happens once the client
    // has dropped the connection.
    srv.server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            return sink.write(std::string(4096, '[').data(), 4096);
        });
    });
    ASSERT_TRUE(srv.start());
    HttpLimits limits;
    limits.maxJsonBytes = 10'000;
    limits.maxAudioBytes = 50'000;
    struct Case {
        const char* path;
        ReplyKind kind;
        bool ok;
    };
    // The cap is inclusive: 10000 bytes pass as Json and 10001 fail, and likewise 50000 and 50001
    // for Audio. The first chunked row is served as audio/mpeg but asked for as Json, and 10001
    // bytes would fit the audio cap, so its failure shows that the kind given by the caller
    // decides and not the reply's content type.
    const Case cases[] = {
        {"/sized/10000", ReplyKind::Json, true},     {"/sized/10001", ReplyKind::Json, false},
        {"/chunked/10001", ReplyKind::Json, false},  {"/chunked/50000", ReplyKind::Audio, true},
        {"/chunked/50001", ReplyKind::Audio, false}, {"/endless", ReplyKind::Json, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpClient client;
        client.setLimits(limits);
        auto r = client.send(HttpRequest::get(srv.url(c.path), c.kind));
        ASSERT_TRUE(pumpDone(client, r));
        EXPECT_EQ(r->succeeded(), c.ok) << r->error();
        // Holds for the failing rows too: what is kept stays within the cap, so an endless reply
        // cannot fill memory before it is cut off.
        EXPECT_LE(r->bytesReceived(), limits.maxReplyBytes(c.kind));
        if (!c.ok) {
            EXPECT_EQ(r->result(), HttpResult::TransportError);
            EXPECT_NE(r->error().find("larger than"), std::string::npos) << r->error();
        }
    }
}

// A request that is never answered, or answered a byte at a time, ends as a transport error at
// its deadline on the wall clock.
TEST(HttpClientLoopback, ARequestThatHangsEndsAtItsDeadline) {
    LoopbackServer srv;
    std::atomic<bool> release{false};
    // Holds for ten seconds or more unless released, which is longer than the five seconds checked
    // below; a client that just waited for the server would fail the test.
    auto holdBack = [&] {
        for (int i = 0; i < 10000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    srv.server.Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
        holdBack();
        res.set_content("late", "text/plain");
    });
    srv.server.Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
        // Sends one byte, waits, then returns false, which breaks the reply off without a proper
        // end.
        res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
            sink.write("x", 1);
            holdBack();
            return false;
        });
    });
    ASSERT_TRUE(srv.start());
    struct Case {
        const char* path;
        long totalMs, lowSpeedSeconds;
    };
    // Each row sets one deadline short and the other far beyond the five second check, so it is
    // clear which one fired: /silent ends by the total time of 600 ms, /trickle by staying under
    // 100 bytes per second for one second.
    const Case cases[] = {{"/silent", 600, 100}, {"/trickle", 100'000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpLimits limits;
        limits.totalTimeoutMs = c.totalMs;
        limits.lowSpeedBytesPerSecond = 100;
        limits.lowSpeedSeconds = c.lowSpeedSeconds;
        HttpClient client;
        client.setLimits(limits);
        const auto t0 = std::chrono::steady_clock::now();
        auto r = client.send(HttpRequest::get(srv.url(c.path)));
        ASSERT_TRUE(pumpDone(client, r));
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(r->result(), HttpResult::TransportError) << r->error();
        EXPECT_LT(took, std::chrono::seconds(5));
    }
    // Lets handlers still waiting in holdBack return now instead of sitting out their full time.
    release = true;
}

// Redirects are followed within the origin only; a post's body and fields go nowhere else.
TEST(HttpClientLoopback, RedirectsAreFollowedWithinTheOriginOnly) {
    LoopbackServer other;
    std::atomic<int> otherHits{0};
    other.server.Post("/echo", [&](const httplib::Request&, httplib::Response& res) {
        ++otherHits;
        res.set_content("elsewhere", "text/plain");
    });
    // Started before the routes of srv are set up, because the redirect below needs this server's
    // address.
    ASSERT_TRUE(other.start());
    LoopbackServer srv;
    // Echoes method and body, so the final text shows what the client sent after following the
    // redirect.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.method + " " + req.body, "text/plain");
    };
    srv.server.Get("/echo", echo);
    srv.server.Post("/echo", echo);
    auto redirect = [](int status, std::string to) {
        return [status, to](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Location", to);
        };
    };
    // A 307 keeps the method and the body, so the echo reads "POST token=secret-1". The 303 below
    // turns the post into a GET without a body, hence "GET " with nothing after it.
    srv.server.Post("/same", redirect(307, "/echo"));
    srv.server.Post("/see-other", redirect(303, "/echo"));
    srv.server.Post("/other", redirect(307, other.url("/echo")));
    // The port is that of srv itself, but the name localhost makes it another origin: the host is
    // compared as written, not by the machine it leads to.
    srv.server.Post("/other-host", redirect(307, "http://localhost:" + std::to_string(srv.port()) + "/echo"));
    ASSERT_TRUE(srv.start());
    struct Case {
        const char* path;
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {"/same", true, "POST token=secret-1"},
        {"/see-other", true, "GET "},
        {"/other", false, ""},
        {"/other-host", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpClient client;
        auto r = HttpRequest::post(srv.url(c.path));
        r->field("token", "secret-1");
        client.send(r);
        ASSERT_TRUE(pumpDone(client, r));
        EXPECT_EQ(r->succeeded(), c.ok) << r->error();
        if (c.ok) {
            EXPECT_EQ(r->responseCode(), 200);
            EXPECT_EQ(r->text(), c.text);
        } else {
            // A redirect that leaves the origin ends as a transport error, so a caller cannot take
            // the 307 for an answer from the backend.
            EXPECT_EQ(r->result(), HttpResult::TransportError);
        }
    }
    // Not even a request without its fields may reach the other server, so the count of hits is
    // checked and not just the text that came back.
    EXPECT_EQ(otherHits, 0);
}

TEST(HttpClientLoopback, AbortEndsARunningRequest) {
    LoopbackServer srv;
    std::atomic<bool> release{false};
    srv.server.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        res.set_content("late", "text/plain");
    });
    ASSERT_TRUE(srv.start());
    HttpClient client;
    auto r = client.send(HttpRequest::get(srv.url("/stall")));
    // A few pumps get the request under way; it cannot finish, since the server waits for release.
    for (int i = 0; i < 10; ++i) client.pump();
    client.abort(r);
    // Set after the abort, so the late answer can be sent while the pumps below run; it must
    // change neither the result nor the bytes.
    release = true;
    // The abort settles the request at once, with no further pump needed.
    EXPECT_TRUE(r->isDone());
    EXPECT_EQ(r->result(), HttpResult::Aborted);
    EXPECT_EQ(client.inFlight(), 0u);
    for (int i = 0; i < 10; ++i) client.pump();
    EXPECT_EQ(r->result(), HttpResult::Aborted);
    EXPECT_TRUE(r->bytes().empty());
}

TEST(HttpClientLoopback, APostWhoseKeptConnectionDiesIsNotSentAgain) {
    // A raw server: the first request is answered and the connection kept; every later request
    // on any connection is read and the connection closed unanswered, as a dying backend does.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 8), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    std::atomic<int> posts{0};
    std::atomic<bool> quit{false};
    // One thread serves all connections through select. The 20 ms timeout is there so that quit is
    // noticed when nothing arrives, and both the timeout and the set are built anew each turn
    // because select overwrites them.
    std::thread server([&] {
        int answered = 0;
        std::vector<int> conns;
        while (!quit) {
            timeval tv{0, 20000};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            int top = fd;
            for (int c : conns) FD_SET(c, &set), top = std::max(top, c);
            if (select(top + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
            // A connection accepted here was not in the set given to select, so the loop below
            // finds nothing to read on it yet and leaves it for the next turn.
            if (FD_ISSET(fd, &set)) conns.push_back(accept(fd, nullptr, nullptr));
            for (auto it = conns.begin(); it != conns.end();) {
                char buf[4096];
                // -2 marks a connection with nothing to read. It cannot be confused with read
                // itself, which gives -1 on an error and 0 when the peer has closed.
                ssize_t n = FD_ISSET(*it, &set) ? read(*it, buf, sizeof buf) : -2;
                if (n == -2) {
                    ++it;
                    continue;
                }
                if (n > 0 && std::string(buf, n).rfind("POST", 0) == 0) ++posts;
                // answered goes up only when bytes were read, so a client that connects and closes
                // does not use up the one reply. The GET finds 0 and is answered; the post finds 1
                // and its connection is closed below.
                if (n > 0 && answered++ == 0) {
                    // The length is given and there is no "Connection: close", so under HTTP/1.1
                    // the client may keep this connection for its next request.
                    const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
                    (void)!write(*it, reply, sizeof reply - 1);
                    ++it;
                    continue;
                }
                close(*it);
                it = conns.erase(it);
            }
        }
        for (int c : conns) close(c);
    });

    HttpClient client;
    // This request leaves a kept connection behind for the post to reuse, which is the case where
    // a client is tempted to retry on a fresh one.
    auto first = client.send(HttpRequest::get(base + "/warm"));
    ASSERT_TRUE(pumpDone(client, first));
    ASSERT_TRUE(first->succeeded()) << first->error();
    auto eat = HttpRequest::post(base + "/apinew/Eat");
    eat->field("token", "t");
    client.send(eat);
    ASSERT_TRUE(pumpDone(client, eat));
    // The order matters: quit ends the loop, join waits for the thread, and only then is the
    // listening socket closed, since the thread still uses it in select.
    quit = true;
    server.join();
    close(fd);

    EXPECT_EQ(eat->result(), HttpResult::TransportError);
    // The server counts a post when it reads it, before closing, so a second try on a new
    // connection would make this 2.
    EXPECT_EQ(posts.load(), 1) << "a post has effects on the backend: it is sent once, never again";
}

// --- in-process transport ---

TEST(HttpClientInProcess, ChunksArriveOnePerPump) {
    auto reply = InProcessReply::ok("");
    reply.chunks = {"01234", "56789"};
    auto transport = std::make_unique<InProcessTransport>([&](const HttpRequest&) { return reply; });
    HttpClient client(std::move(transport));
    auto r = client.send(HttpRequest::get("http://backend/x"));

    // Sending alone delivers nothing, even in process, so callers meet the same order of events as
    // with a real server.
    EXPECT_FALSE(r->isDone());
    EXPECT_EQ(r->bytesReceived(), 0u);
    client.pump();
    EXPECT_FALSE(r->isDone());
    EXPECT_EQ(r->text(), "01234");
    EXPECT_FLOAT_EQ(r->downloadProgress(), 0.5f);
    // The last chunk and the end of the request come in the same pump; no extra one is needed to
    // finish.
    client.pump();
    EXPECT_TRUE(r->succeeded());
    EXPECT_EQ(r->text(), "0123456789");
    EXPECT_EQ(client.inFlight(), 0u);
}

TEST(HttpClientInProcess, OutcomesAreClassified) {
    struct Case {
        const char* name;
        InProcessReply reply;
        HttpResult result;
        long code;
        const char* bytes;
    };
    auto partial = InProcessReply::chunked({"par", "tial"});
    partial.transportError = "connection reset";
    // With a cap of 8 the pieces of 4 and 4 bytes just fit and the ninth byte fails the request,
    // so "12345678" is kept. When the length of 9 is announced, the request fails before taking a
    // byte.
    auto unannounced = InProcessReply::chunked({"1234", "5678", "9"});
    unannounced.announceLength = false;
    HttpLimits limits;
    limits.maxJsonBytes = 8;
    std::vector<Case> cases = {
        {"ok", InProcessReply::ok("{}"), HttpResult::Success, 200, "{}"},
        {"server error", InProcessReply::withStatus(500, "oops"), HttpResult::HttpError, 500, "oops"},
        {"redirect is no error", InProcessReply::withStatus(304), HttpResult::Success, 304, ""},
        {"refused", InProcessReply::fail("connection refused"), HttpResult::TransportError, 0, ""},
        {"reset midway keeps the bytes", partial, HttpResult::TransportError, 200, "partial"},
        {"announced past the cap", InProcessReply::ok("123456789"), HttpResult::TransportError, 200, ""},
        {"arriving past the cap", unannounced, HttpResult::TransportError, 200, "12345678"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client(std::make_unique<InProcessTransport>([&](const HttpRequest&) { return c.reply; }));
        client.setLimits(limits);
        // No kind is given, and the Json cap of 8 applies all the same.
        auto r = client.send(HttpRequest::get("http://h/"));
        for (int i = 0; i < 5; ++i) client.pump();
        ASSERT_TRUE(r->isDone());
        EXPECT_EQ(r->result(), c.result);
        EXPECT_EQ(r->responseCode(), c.code);
        EXPECT_EQ(r->text(), c.bytes);
        // Error text is present exactly when the result is not a success, so an HTTP error has one
        // too, besides its body.
        EXPECT_EQ(r->error().empty(), c.result == HttpResult::Success);
        EXPECT_EQ(r->isTransportError(), c.result == HttpResult::TransportError);
        EXPECT_EQ(r->isHttpError(), c.result == HttpResult::HttpError);
    }
}

TEST(HttpClientInProcess, ObserverAndHandlerSeeTheRequestAsSent) {
    std::string seenBody, seenUrl;
    auto transport = std::make_unique<InProcessTransport>([&](const HttpRequest& req) {
        seenBody = req.encodeBody().bytes;
        seenUrl = req.effectiveUrl();
        return InProcessReply::ok("SUCCESS");
    });
    HttpClient client(std::move(transport));
    std::vector<std::string> log;
    client.onSend = [&](const HttpRequest& req) {
        // The observer gets the address as the caller wrote it and the fields apart from it,
        // unlike the handler, which asks for the effective URL.
        std::string line = std::string(req.methodName()) + " " + req.url();
        for (auto& f : req.fields()) line += " " + f.name + "=" + f.value;
        log.push_back(line);
    };

    auto post = HttpRequest::post("http://h/api/eat");
    post->field("token", "tk").field("faceId", 2);
    client.send(post);
    client.send(post);  // a second send of the same request does nothing
    auto get = HttpRequest::get("http://h/cal?x=1#top");
    get->field("q", "a b");
    client.send(get);

    // Three sends but two entries: the repeated send of the post reached neither the network nor
    // the observer.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "POST http://h/api/eat token=tk faceId=2");
    EXPECT_EQ(log[1], "GET http://h/cal?x=1#top q=a b");
    // The handler runs inside send, so this is known before any pump, and the GET was the last to
    // set it. Its field joins the existing query with & and goes in front of the fragment.
    EXPECT_EQ(seenUrl, "http://h/cal?x=1&q=a%20b#top");
    client.pump();
    EXPECT_TRUE(post->succeeded());
    EXPECT_TRUE(get->succeeded());

    // What the event log gets: fields in order, binary parts by size.
    auto rec = HttpRequest::post("http://h/chat");
    rec->field("parameters", "{}").binaryField("speech", std::string(1024, '\0'));
    EXPECT_EQ(rec->describe().dump(),
              R"({"method":"POST","url":"http://h/chat","fields":[["parameters","{}"],["speech","<1024 bytes>"]]})");
    auto raw = HttpRequest::post("http://h/tts");
    raw->body("\xff\xfe", "audio/mpeg");
    EXPECT_EQ(raw->describe()["body"], "<2 bytes>");

    // A clone is unsent and carries the same form.
    auto again = post->cloneRequest();
    // field appends and does not replace, so the clone ends up with two tokens, the copied one
    // first.
    again->field("token", "tk2");
    EXPECT_FALSE(again->isDone());
    EXPECT_EQ(again->encodeBody().bytes, "token=tk&faceId=2&token=tk2");
}

TEST(HttpClientInProcess, StalledRequestStaysOpenUntilAborted) {
    auto reply = InProcessReply::ok("never");
    // A stalled reply gives neither bytes nor an end, so the request keeps its place in flight
    // through all fifty pumps, and the abort has to free it.
    reply.stall = true;
    HttpClient client(std::make_unique<InProcessTransport>([&](const HttpRequest&) { return reply; }));
    auto r = client.send(HttpRequest::get("http://h/slow"));
    for (int i = 0; i < 50; ++i) client.pump();
    EXPECT_FALSE(r->isDone());
    EXPECT_EQ(client.inFlight(), 1u);
    client.abort(r);
    EXPECT_EQ(r->result(), HttpResult::Aborted);
    EXPECT_EQ(client.inFlight(), 0u);
}

TEST(HttpRequestEncoding, MultipartPartHeadersCannotBeForged) {
    auto r = HttpRequest::post("http://h/");
    // The field name, file name and content type each carry a line break followed by text, which
    // written raw would start a header line of its own.
    r->field("a\"\r\nX-Evil: 1", "v").binaryField("f", "bytes", "x\"\r\n.amr", "audio/amr\r\nX-Evil: 2");
    auto enc = r->encodeBody();
    ASSERT_EQ(enc.contentType.rfind("multipart/form-data; boundary=", 0), 0u);
    EXPECT_EQ(enc.bytes.find("\r\nX-Evil"), std::string::npos);
    // The quote, CR and LF are escaped as %22, %0D and %0A, while the colon and the space stay, so
    // the whole name remains inside its quotes on one line.
    EXPECT_NE(enc.bytes.find("name=\"a%22%0D%0AX-Evil: 1\""), std::string::npos);
    EXPECT_NE(enc.bytes.find("filename=\"x%22%0D%0A.amr\""), std::string::npos);

    // Forced multipart of text fields only.
    auto t = HttpRequest::post("http://h/");
    t->field("parameters", "{}").multipart();
    EXPECT_TRUE(t->isMultipart());
    // The line ends right after the name: a text part carries no filename, which a server would
    // take as the sign of an upload.
    EXPECT_NE(t->encodeBody().bytes.find("name=\"parameters\"\r\n"), std::string::npos);
}
