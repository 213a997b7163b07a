/*
 * Runs the app's main scene on a virtual clock and lets a test decide, path by path, whether to
 * answer a request itself or leave it to a real HTTP server. RoutingTransport makes that choice as
 * a request starts and lists what was sent. ServerFixture starts the server, then the engine with
 * this transport, and adds voice, motion and text records to the engine's event log. A test calls
 * startMainScene(), sets replies with answer() or fault(), triggers a line, runs time forward and
 * reads said(), voices() or net->to(). idle() closes a round by emptying both lists, so results
 * must be read before it.
 */
#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/conversation/AIController.h"
#include "app/conversation/AIImplement.h"
#include "app/conversation/AIUIManager.h"
#include "app/conversation/AndroidMcroPhoneMgr.h"
#include "app/conversation/ToWord.h"
#include "app/conversation/VoiceLine.h"
#include "app/conversation/YiyanController.h"
#include "app/conversation/YoudaoTtsManager.h"
#include "app/frame/AppConfig.h"
#include "app/frame/FileManager.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/UIManager.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/WaitInteractMgr.h"
#include "app/startup/LoadSceneAssetsbundle.h"
#include "app/startup/LoadSceneMgr.h"
#include "app/startup/ReturnToApp.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/host/HostBridge.h"
#include "engine/host/HostInterface.h"
#include "engine/log/EventLog.h"
#include "engine/log/MemoryLogSink.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "engine/net/InProcessTransport.h"
#include "engine/support/TempDir.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "tests/support/InProcessServer.h"
#include "tests/support/TestApp.h"

namespace convtest {

using Json = nlohmann::ordered_json;

inline std::string readBytes(const std::string& path) {
    // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
    // cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
// A real MP3 clip of 0.6 s.
inline const std::string& toneMp3() {
    // Read on first use and kept for the rest of the process, so the returned reference stays
    // valid.
    static const std::string b =
        readBytes(std::string(PIBO_SOURCE_DIR) + "/tests/engine/data/tone-0.6s-22050-mono.mp3");
    return b;
}

// Requests whose path a test answers itself go to an in-process transport; all others to the
// pibo-server on loopback.
class RoutingTransport : public engine::HttpTransport {
public:
    using Handler = std::function<engine::InProcessReply(const engine::HttpRequest&)>;
    // Keys need the form pathOf() returns, such as "/ttsapi", without host or query. An entry
    // stays in force until it is replaced or erased; idle() does not remove it.
    std::map<std::string, Handler> routes;  // by URL path
    // Shared ownership keeps finished requests readable, so a test can still look at their fields
    // and headers.
    std::vector<std::shared_ptr<engine::HttpRequest>> sent;

    // The path is looked up again when the handler runs, and at() throws if its entry has gone by
    // then. The lambda holds `this`, so the object has to stay where it was constructed.
    RoutingTransport() : local_([this](const engine::HttpRequest& r) { return routes.at(pathOf(r.url()))(r); }) {}
    static std::string pathOf(const std::string& url) {
        auto p = url.find("://");
        auto s = url.find('/', p == std::string::npos ? 0 : p + 3);
        std::string path = s == std::string::npos ? "/" : url.substr(s);
        auto q = path.find('?');
        return q == std::string::npos ? path : path.substr(0, q);
    }
    void start(std::shared_ptr<engine::HttpRequest> r) override {
        // Recorded before it is handed on, so local and real requests share one list in starting
        // order. The cast below gives both branches of the choice the common type HttpTransport&.
        sent.push_back(r);
        (routes.count(pathOf(r->url())) ? static_cast<engine::HttpTransport&>(local_) : curl_).start(r);
    }
    void pump() override {
        // Requests of both kinds can be open at once, so both transports are pumped every time.
        local_.pump();
        curl_.pump();
    }
    void abort(engine::HttpRequest& r) override {
        // Nothing notes which transport took a request, so both are told; each has to put up with
        // one it never started.
        local_.abort(r);
        curl_.abort(r);
    }
    // Compares the whole path, so "/tts" does not find "/ttsapi".
    std::vector<std::shared_ptr<engine::HttpRequest>> to(const std::string& path) const {
        std::vector<std::shared_ptr<engine::HttpRequest>> v;
        for (auto& r : sent)
            if (pathOf(r->url()) == path) v.push_back(r);
        return v;
    }

private:
    engine::InProcessTransport local_;
    engine::CurlTransport curl_;
};

// The app in its authored main scene, started the way the host starts it, against pibo-server.
class ServerFixture : public ::testing::Test, protected pibo::test::TestApp {
protected:
    pibo::test::InProcessServer server;
    // Not an owner: SetUp's factory stores the address just before it gives the transport away. It
    // must not be used once TearDown has reset the engine.
    RoutingTransport* net = nullptr;

    void SetUp() override {
        auto so = pibo::test::InProcessServer::defaults();
        so.streamIntervalMs = 50;
        // start() reports trouble as text; an empty string means the server is up.
        const std::string serving = server.start(so);
        ASSERT_TRUE(serving.empty()) << serving;
        // Set before startEngine() so that start-up code already finds these values.
        host->uid = "desktop-uid-0123456789abcdef0123";
        host->recordFile = dir.file("rec.wav");
        Options o;
        o.transport = [this] {
            auto t = std::make_unique<RoutingTransport>();
            net = t.get();
            return t;
        };
        startEngine(std::move(o));
        pibo::AppConfig::Instance()->setBackend(server->baseUrl());
        eng->device().setPermission("android.permission.RECORD_AUDIO", true);
        // What the player's event recorder adds: clips and motions as they start.
        auto& ev = eng->events();
        // This hook and the motion hook sit on systems of this engine. The text observer further
        // down is registered on the class instead, yet it too refers to this engine's event log,
        // so TearDown removes it before the engine goes.
        engine::AudioSystem::of(*eng).onPlay = [&ev](const engine::AudioPlayEvent& p) {
            ev.record("voice", {{"source", p.path}, {"clip", p.clip}, {"length", p.length}});
        };
        engine::AnimationSystem::of(*eng).onPlay = [&ev](const engine::MotionEvent& m) {
            ev.record("motion", {{"path", m.path}, {"state", m.state}});
        };
        textObserver_ = engine::Text::addObserver([&ev](const std::string& path, const std::string& text) {
            ev.record("text", {{"path", path}, {"text", text}});
        });
    }
    // What the reply frame showed when each line began to be spoken.
    std::vector<std::string> frameTextAtSay() const {
        // Walks the log in order, remembering the latest frame text. The records text A, say, text
        // B, text C, say give {A, C}. A line said before any text was recorded since the last
        // clear gets an empty string, so entries stay in step with said().
        std::vector<std::string> v;
        std::string current;
        for (auto& r : eng->events().records()) {
            if (r["kind"] == "text" && r["path"] == "MainCanvas/AIUI/CallBack/Frame/viewport/content/Text")
                current = r["text"];
            if (r["kind"] == "say") v.push_back(current);
        }
        return v;
    }
    int textObserver_ = 0;
    void TearDown() override {
        engine::Text::removeObserver(textObserver_);
        eng.reset();
        server.stop();
        // The secret list and the keys are static and outlive the engine, so the entries are taken
        // out here to keep them from carrying over into the next test.
        engine::Log::removeSecret(pibo::YoudaoTtsManager::APP_KEY);
        engine::Log::removeSecret(pibo::YoudaoTtsManager::APP_SECRET);
    }

    // Up to the main scene with the start-up chain done and its greeting spoken.
    void startMainScene(int level = 1) {
        // Done before the scene loads, so that start-up meets the new level. Level 1 sends nothing
        // and relies on the account the server starts with.
        if (level != 1) setServerLevel(level);
        eng->scenes().loadScene("LoadScene");
        eng->host().post("ReceiveAndroidSetting", "HostMethod", "pibo-demo-token");
        ASSERT_TRUE(runUntil([&] { return eng->scenes().activeSceneName() == "officalScene"; }));
        ASSERT_TRUE(runUntil([&] { return logs->contains("InitIE>>> D: the greeting has finished"); }));
        ASSERT_TRUE(runUntil([&] { return !pibo::YoudaoTtsManager::APP_KEY.empty(); }));
        // The demo child signed in today, so the start-up armed idle interaction: its lines would
        // speak over the conversation under test.
        ASSERT_TRUE(runUntil([&] {
            // This local hides the fixture's idle() inside the lambda only; the call at the end of
            // the method is the fixture's.
            auto* idle = pibo::WaitInteractMgr::Instance();
            return idle && idle->isInvoking("waitInteract");
        }));
        // Has to follow the wait above: a cancel made before the timer is armed would not stop
        // start-up from arming it.
        pibo::WaitInteractMgr::Instance()->cancelWaitInteractFun();
        // One more second lets anything already set off show itself; idle() then waits for it to
        // end and clears the records, so a test's counts start at zero.
        eng->runFor(1);
        idle();
    }
    // Changes the server's record only; copies the app already holds are the business of
    // setLevel(). The call blocks the test thread, so no frame runs until the reply is in.
    void setServerLevel(int level) {
        httplib::Client c("127.0.0.1", server->port());
        Json body = {{"mobile", "13800000000"}, {"level", level}};
        auto r = c.Post("/__admin/account", body.dump(), "application/json");
        ASSERT_TRUE(r && r->status == 200);
    }
    // Makes the child's level `level` in the app's copies, as a refreshed record would.
    void setLevel(int level) {
        // The level is held twice, as a string here and as a number below, and both must agree.
        // Without a player record only the number is set.
        if (auto* d = pibo::PlayerInfo::Instance()->playerData()) d->level = std::to_string(level);
        pibo::UserFirstInfo::Instance()->level = level;
    }
    // Waits until nothing is playing on the voice channel and no turn or line runs.
    void idle(double limit = 60) {
        // All these conditions must hold in the same frame, because a turn can be between a
        // finished request and the start of its clip. A missing Youdao manager counts as quiet.
        // When `limit` real seconds have passed, the method carries on to the clearing below
        // without failing the test.
        runUntil(
            [&] {
                auto* yd = pibo::YoudaoTtsManager::Instance();
                return !talk()->isPlaying() && ui()->runningTaskCount() == 0 && (!yd || yd->runningTaskCount() == 0) &&
                       !pibo::VoiceLine::Instance()->isReading() && eng->http().inFlight() == 0;
            },
            limit);
        // The short extra run comes before the clearing, so late records of the finished round are
        // dropped with the rest.
        eng->runFor(0.1);
        eng->events().clear();
        net->sent.clear();
    }
    bool runUntil(const std::function<bool()>& pred, double wallSeconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // Sleeps about one frame of real time, but only while a reply is awaited. Without it
            // the virtual clock would race ahead and time limits in the app could expire before
            // the server had a chance to answer.
            if (eng->http().inFlight()) std::this_thread::sleep_for(std::chrono::microseconds(16667));
            eng->tick(1.0 / 60);
        }
        return true;
    }
    // Runs the virtual clock for `seconds`: as fast as possible, but at real pace while a request
    // to the loopback server is in flight (its answer takes real time).
    void runFor(double seconds) {
        const double until = eng->time() + seconds;
        // Stops at the first frame that reaches the target, so at least `seconds` pass; rounding
        // in the summed steps can cost one frame more.
        while (eng->time() < until) {
            if (eng->http().inFlight()) std::this_thread::sleep_for(std::chrono::microseconds(16667));
            eng->tick(1.0 / 60);
        }
    }
    // Must be set before the request starts, since that is when the transport chooses. A second
    // call for the same path replaces the first.
    void answer(const std::string& path, RoutingTransport::Handler h) { net->routes[path] = std::move(h); }
    void answer(const std::string& path, engine::InProcessReply reply) {
        // The reply is captured by value, so it outlives the argument and serves any number of
        // requests.
        net->routes[path] = [reply](const engine::HttpRequest&) { return reply; };
    }
    // Works inside the server, so it has no effect on a path that answer() has routed; erase that
    // entry from net->routes first.
    void fault(const std::string& path, const std::string& kind, int count = 1, int stallMs = 0) {
        httplib::Client c("127.0.0.1", server->port());
        Json body = {{"path", path}, {"kind", kind}, {"count", count}};
        if (stallMs) body["stall_ms"] = stallMs;
        auto res = c.Post("/__admin/fault", body.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }

    pibo::AIUIManager* ui() const { return pibo::AIUIManager::Instance(); }
    // idle() uses this and ui() without a null check, so both objects have to exist before it is
    // called.
    engine::AudioSource* talk() const { return engine::alive(pibo::MusicManeger::Instance()->talkMusic); }
    engine::GameObject* obj(const std::string& path) const { return eng->scenes().find(path); }
    engine::Text* replyText() const {
        // Follows the result of obj() unchecked, so the main scene must be loaded.
        return obj("MainCanvas/AIUI/CallBack/Frame/viewport/content/Text")->getComponent<engine::Text>();
    }
    bool frameShown() const { return obj("MainCanvas/AIUI/CallBack")->activeSelf(); }
    engine::InputField* chatInput() const { return engine::alive(pibo::UIManager::Instance()->tuLinApi); }
    // Covers the lines since the last clear, in spoken order. SetUp's hooks do not write "say"
    // records, nor the "toast" ones read below; those come from elsewhere in the app.
    std::vector<std::string> said() const {
        std::vector<std::string> v;
        for (auto& r : eng->events().ofKind("say")) v.push_back(r["text"].get<std::string>());
        return v;
    }
    // Gives whole records for tests that need more than the text, such as the "frame" flag.
    std::vector<Json> says() const { return eng->events().ofKind("say"); }
    // The voice hook records every source that plays, so clips are narrowed to those whose source
    // path contains "TalkMusic".
    std::vector<std::string> voices() const {
        std::vector<std::string> v;
        for (auto& r : eng->events().ofKind("voice"))
            if (r["source"].get<std::string>().find("TalkMusic") != std::string::npos)
                v.push_back(r["clip"].get<std::string>());
        return v;
    }
    std::vector<std::string> motions() const {
        std::vector<std::string> v;
        for (auto& r : eng->events().ofKind("motion")) v.push_back(r["state"].get<std::string>());
        return v;
    }
    std::vector<std::string> toasts() const {
        std::vector<std::string> v;
        for (auto& r : eng->events().ofKind("toast")) v.push_back(r["text"].get<std::string>());
        return v;
    }
};

}  // namespace convtest
