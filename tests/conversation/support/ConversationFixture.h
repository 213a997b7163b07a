/*
 * Runs the whole app, frame by frame, against a separate server process and records what crosses
 * its edges for a test to check. SetUp starts the server first, since its address goes into the
 * app's configuration and the host's settings, then builds the engine, installs the host and hooks
 * requests, speech, motions and texts into recorders. A test calls startMainScene(), steers the
 * server through its admin routes, moves time on with frame(), runUntil() or runFor(), and reads
 * the records. Nothing clears them after start-up, so they still hold its traffic.
 */
#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/conversation/AndroidMcroPhoneMgr.h"
#include "app/conversation/ToWord.h"
#include "app/frame/AppConfig.h"
#include "app/frame/GlobalConfig.h"
#include "app/routine/WaitInteractMgr.h"
#include "app/startup/LoadSceneAssetsbundle.h"
#include "app/startup/LoadSceneMgr.h"
#include "app/startup/ReturnToApp.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/device/Device.h"
#include "engine/log/EventLog.h"
#include "engine/log/MemoryLogSink.h"
#include "engine/net/HttpClient.h"
#include "engine/support/TempDir.h"
#include "engine/ui/Text.h"
#include "host/DesktopHost.h"
#include "support/Process.h"
#include "tests/support/MotionRecorder.h"

// pibo-server as a child process: the desktop host's own voice and the server's speech both use
// espeak-ng, which allows one user per process.
class ServerChild {
public:
    explicit ServerChild(const std::string& dbFile) : process_(PIBO_SERVER_PATH, dbFile) {}
    const std::string& baseUrl() const { return process_.url(); }
    // Converts what follows the last colon: an address ending in ":5000" gives 5000. An empty
    // address leaves nothing to convert and std::stoi throws, so the server must have started.
    int port() const { return std::stoi(baseUrl().substr(baseUrl().rfind(':') + 1)); }

private:
    ServerProcess process_;
};

// The app in its main scene with the desktop host (as the player wires it) against a
// pibo-server on a free loopback port.
class ConversationFixture : public ::testing::Test {
protected:
    // Copied out as a request is sent, so a test can read it after the request object is gone.
    // `body` is filled for raw bodies only; for other requests it is empty and `fields` is the
    // place to look.
    struct Sent {
        std::string method, url, body;
        engine::Json fields;
    };

    TempDir dir;
    std::unique_ptr<ServerChild> server;
    std::unique_ptr<engine::Engine> eng;
    std::shared_ptr<pibo::host::DesktopHost> host;
    std::unique_ptr<engine::MemoryLogSink> logs;
    std::vector<Sent> sent;
    std::vector<std::string> texts;
    std::vector<std::string> spokenFiles;
    pibo::test::MotionRecorder motions;
    int textObserver = 0;

    void SetUp() override {
        server = std::make_unique<ServerChild>(dir.file("server.db"));
        ASSERT_FALSE(server->baseUrl().empty()) << "pibo-server did not start";

        engine::Engine::Options o;
        o.configDir = std::string(PIBO_SOURCE_DIR) + "/config";
        o.dataDir = dir.file("data");
        eng = std::make_unique<engine::Engine>(o);
        pibo::AppConfig::Instance()->load(std::string(PIBO_SOURCE_DIR) + "/config/app.json");
        // Comes after load() so that the child's address, whose port can differ from run to run,
        // is the value set last.
        pibo::AppConfig::Instance()->setBackend(server->baseUrl());
        pibo::host::DesktopHost::Settings hs;
        hs.dataDir = dir.file("data");
        hs.sparkUrl = server->baseUrl() + "/spark/chat";
        // The clock callback holds a plain pointer to the engine, so the host must be let go
        // before the engine, as TearDown does.
        host = std::make_shared<pibo::host::DesktopHost>(eng->host(), hs, [e = eng.get()] { return e->time(); });
        eng->host().install(host);
        host->setMicrophone(&eng->device().microphone());
        host->onSpeech = [this](const std::string& path, const std::string&) { spokenFiles.push_back(path); };
        eng->http().onSend = [this](const engine::HttpRequest& r) {
            engine::Json d = r.describe();
            sent.push_back(
                {std::string(r.methodName()), r.url(), r.hasRawBody() ? r.encodeBody().bytes : "", d["fields"]});
        };
        eng->http().onDone = [this](const engine::HttpRequest& r) {
            if (r.method() == engine::HttpMethod::Get && r.succeeded()) host->noteFetched(r.url(), r.bytes());
        };
        motions.attach(*eng);
        logs = std::make_unique<engine::MemoryLogSink>();
        // Observers are registered on the Text class, not on this engine, and the callback writes
        // into this fixture. The id is kept so that TearDown can remove it; otherwise a text set
        // in a later test would reach a destroyed object.
        textObserver =
            engine::Text::addObserver([this](const std::string&, const std::string& t) { texts.push_back(t); });
    }
    // Takes things down in dependency order: first the observer, then the host, which reads the
    // engine's clock, then the engine, and last the server the engine talks to.
    void TearDown() override {
        engine::Text::removeObserver(textObserver);
        eng->host().uninstall();
        host.reset();
        eng.reset();
        server.reset();
    }

    // One frame, with the host's main-thread work, as the player runs them.
    void frame() {
        // The step is 1/60 s of engine time however long the frame really takes, so engine time
        // and the server's real time run at different rates.
        eng->tick(1.0 / 60);
        host->pump();
    }
    // Frames until `pred` holds; gives up after `wallSeconds` of real time.
    bool runUntil(const std::function<bool()>& pred, double wallSeconds = 20) {
        // The limit is in real time because the server answers in real time. The predicate is
        // tested before the first frame, so a condition that already holds costs none. The
        // deadline is looked at only between frames, so a slow frame can overrun it.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame();
        }
        return true;
    }
    void runFor(double seconds) {
        // Sixty steps of 1/60 can add up to slightly less than 1. The 1e-9 margin in the loop
        // keeps such rounding from adding a 61st frame.
        const double until = eng->time() + seconds;
        while (eng->time() + 1e-9 < until) frame();
    }
    bool logged(const std::string& s) const { return logs->contains(s); }
    // Only an exact match of a whole text counts; a page showing just the beginning of a line is
    // not found.
    bool sawText(const std::string& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }

    // Returns void because the ASSERT macros require it; a failed one leaves this method at that
    // point.
    void startMainScene() {
        {
            // Signed in today: no sign-in speaks over the conversation.
            httplib::Client c("127.0.0.1", server->port());
            auto res =
                c.Post("/__admin/account", nlohmann::json{{"mobile", "13800000000"}, {"signedInToday", true}}.dump(),
                       "application/json");
            ASSERT_TRUE(res && res->status == 200);
        }
        eng->scenes().loadScene("LoadScene");
        eng->host().post("ReceiveAndroidSetting", "HostMethod", "pibo-demo-token");
        ASSERT_TRUE(runUntil([&] { return eng->scenes().activeSceneName() == "officalScene"; }));
        ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> D: the greeting has finished"); }));
        // The demo child signed in today, so the start-up armed idle interaction: its lines would
        // speak over the conversation under test.
        ASSERT_TRUE(runUntil([&] {
            auto* idle = pibo::WaitInteractMgr::Instance();
            return idle && idle->isInvoking("waitInteract");
        }));
        // Cancelling before the timer is armed would achieve nothing, as start-up would arm it
        // afterwards; hence the wait just above.
        pibo::WaitInteractMgr::Instance()->cancelWaitInteractFun();
        // The greeting's line is said once its synthesis is in; later lines are the test's own.
        ASSERT_TRUE(runUntil([&] { return eng->events().count("say") > 0 && eng->http().inFlight() == 0; }));
    }

    // A missing object fails the test but does not stop it, since a method that returns a value
    // cannot use ASSERT. The caller then receives null.
    engine::GameObject* object(const std::string& path) const {
        engine::GameObject* o = eng->scenes().find(path);
        EXPECT_TRUE(o) << path;
        return o;
    }
    // Matches on the end of the URL, so "/chat" also finds "/spark/chat". The size check must come
    // first: for a URL shorter than `pathEnd` the unsigned subtraction would wrap round.
    std::vector<Sent> sentTo(const std::string& pathEnd) const {
        std::vector<Sent> out;
        for (auto& s : sent)
            if (s.url.size() >= pathEnd.size() &&
                s.url.compare(s.url.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0)
                out.push_back(s);
        return out;
    }
    std::vector<pibo::host::DesktopHost::CallRecord> hostCalls(const std::string& method) const {
        std::vector<pibo::host::DesktopHost::CallRecord> out;
        for (auto& c : host->calls())
            if (c.method == method) out.push_back(c);
        return out;
    }

    // Admin routes of the server.
    void fault(const std::string& path, const std::string& kind, int count = 1, int stallMs = 0) {
        httplib::Client c("127.0.0.1", server->port());
        nlohmann::json body = {{"path", path}, {"kind", kind}, {"count", count}};
        if (stallMs) body["stall_ms"] = stallMs;
        auto res = c.Post("/__admin/fault", body.dump(), "application/json");
        // `res` is empty when no reply arrived at all, so it is tested before its body is read for
        // the message.
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no reply"));
    }
    void clearFaults() {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Post("/__admin/fault/clear", "{}", "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    void utterance(const std::string& text) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Post("/__admin/utterance", nlohmann::json{{"text", text}}.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    // What the server logged for `path`, oldest first.
    nlohmann::ordered_json serverLog(const std::string& path) {
        // A missing reply marks the test as failed and yields an empty array, so a caller that
        // counts entries sees 0 and nothing tries to parse an absent body.
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get("/__admin/requests?path=" + path);
        EXPECT_TRUE(res && res->status == 200);
        return res ? nlohmann::ordered_json::parse(res->body)["data"]["requests"] : nlohmann::ordered_json::array();
    }
};
