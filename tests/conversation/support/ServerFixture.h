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
#include <thread>
#include <string>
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
#include "app/routine/WaitInteractMgr.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/UserFirstInfo.h"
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
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/support/TempDir.h"
#include "server/Server.h"
#include "tests/support/PinnedDay.h"

namespace convtest {

using Json = nlohmann::ordered_json;

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
// A real MP3 clip of 0.6 s.
inline const std::string& toneMp3() {
    static const std::string b = readBytes(std::string(PIBO_SOURCE_DIR) + "/tests/engine/data/tone-0.6s-22050-mono.mp3");
    return b;
}

// Requests whose path a test answers itself go to an in-process transport; all others to the
// pibo-server on loopback.
class RoutingTransport : public engine::HttpTransport {
public:
    using Handler = std::function<engine::InProcessReply(const engine::HttpRequest&)>;
    std::map<std::string, Handler> routes;  // by URL path
    std::vector<std::shared_ptr<engine::HttpRequest>> sent;

    RoutingTransport()
        : local_([this](const engine::HttpRequest& r) { return routes.at(pathOf(r.url()))(r); }) {}
    static std::string pathOf(const std::string& url) {
        auto p = url.find("://");
        auto s = url.find('/', p == std::string::npos ? 0 : p + 3);
        std::string path = s == std::string::npos ? "/" : url.substr(s);
        auto q = path.find('?');
        return q == std::string::npos ? path : path.substr(0, q);
    }
    void start(std::shared_ptr<engine::HttpRequest> r) override {
        sent.push_back(r);
        (routes.count(pathOf(r->url())) ? static_cast<engine::HttpTransport&>(local_) : curl_).start(r);
    }
    void pump() override {
        local_.pump();
        curl_.pump();
    }
    void abort(engine::HttpRequest& r) override {
        local_.abort(r);
        curl_.abort(r);
    }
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

// The Android host as the conversation reaches it: plug-in instances, the recogniser and the
// recorder's clip lengths; every call is kept as "Class.method".
class FakeHost : public engine::HostInterface {
public:
    std::vector<std::string> calls;
    std::vector<engine::HostArgs> args;
    std::map<std::string, int> durations;  // getAudioDuration by a part of the address
    std::set<std::string> failing;         // methods that fail in the plug-in
    bool noSpeechPlugin = false;

    engine::HostValue getStaticField(const std::string& cls, const std::string& field) override {
        note(cls + "." + field, {});
        if (field == "currentActivity") return engine::HostObject{1, "activity"};
        throw engine::HostError("no static field " + field);
    }
    engine::HostValue construct(const std::string& cls, const engine::HostArgs& a) override {
        note(cls + ".<new>", a);
        return engine::HostObject{next_++, cls};
    }
    engine::HostValue callStatic(const std::string& cls, const std::string& method, const engine::HostArgs& a) override {
        note(cls + "." + method, a);
        if (method == "getInstance") {
            if (noSpeechPlugin && cls.find("PiboNew") != std::string::npos) return {};
            auto it = inst_.find(cls);
            if (it == inst_.end()) it = inst_.emplace(cls, engine::HostObject{next_++, cls}).first;
            return it->second;
        }
        if (method == "getUid") return std::string("desktop-uid-0123456789abcdef0123");
        return {};
    }
    engine::HostValue call(const engine::HostObject& obj, const std::string& method, const engine::HostArgs& a) override {
        note(obj.className + "." + method, a);
        if (failing.count(method)) throw engine::HostError(method + " failed");
        if (method == "getPackageManager") return engine::HostObject{90, "packageManager"};
        if (method == "getPackageName") return std::string("com.DefaultCompany.PiboNew");
        if (method == "getPackageInfo") return engine::HostObject{91, "packageInfo"};
        if (method == "startRecording") return std::string("rec.wav");
        if (method == "getAudioDuration") {
            const std::string p = a.empty() ? "" : a[0].asString();
            for (auto& [part, d] : durations)
                if (p.find(part) != std::string::npos) return d;
            return 0;
        }
        return {};
    }
    engine::HostValue getField(const engine::HostObject&, const std::string& field) override {
        if (field == "versionName") return std::string("1");
        throw engine::HostError("no field " + field);
    }
    void clear() {
        calls.clear();
        args.clear();
    }
    int count(const std::string& what) const { return int(std::count(calls.begin(), calls.end(), what)); }
    // Calls of the speech plug-in, in order, without the class.
    std::vector<std::string> speechCalls() const {
        std::vector<std::string> v;
        for (auto& c : calls)
            if (c.rfind("com.DefaultCompany.PiboNew.CientBaiDuVoiceMainActivity.", 0) == 0 && c.find("getInstance") == std::string::npos)
                v.push_back(c.substr(c.rfind('.') + 1));
        return v;
    }

private:
    void note(std::string c, const engine::HostArgs& a) {
        calls.push_back(std::move(c));
        args.push_back(a);
    }
    std::map<std::string, engine::HostObject> inst_;
    uint64_t next_ = 100;
};

// The app in its authored main scene, started the way the host starts it, against pibo-server.
class ConversationFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<pibo::server::Server> server;
    std::unique_ptr<engine::Engine> eng;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::unique_ptr<engine::MemoryLogSink> logs;
    RoutingTransport* net = nullptr;

    void SetUp() override {
        pibo::server::ServerOptions so;
        so.dbPath = ":memory:";
        so.seedFile = std::string(PIBO_SOURCE_DIR) + "/config/server/seed.json";
        so.streamIntervalMs = 50;
        server = std::make_unique<pibo::server::Server>(so);
        server->start();
        {
            httplib::Client c("127.0.0.1", server->port());
            const std::string pinned = pibo::test::pinServerDay(c);
            ASSERT_TRUE(pinned.empty()) << pinned;
        }
        pibo::AppConfig::ResetInstance();
        pibo::AppConfig::Instance()->setBackend(server->baseUrl());
        pibo::GlobalConfig::ResetInstance();
        pibo::LoadSceneAssetsbundle::ResetInstance();
        pibo::ReturnToApp::ResetInstance();
        pibo::AIController::ResetInstance();
        pibo::AIImplement::ResetInstance();
        pibo::AndroidMcroPhoneMgr::ResetInstance();
        pibo::ToWord::tulingTextTurn = nullptr;
        pibo::YiyanController::currentIndex = 0;
        pibo::YiyanController::currentIndexAudio = 0;
        pibo::LoadSceneMgr::isAndCon = false;
        pibo::LoadSceneMgr::checkUpdate = false;
        engine::Engine::Options o;
        o.configDir = std::string(PIBO_SOURCE_DIR) + "/config";
        o.dataDir = dir.file("data");
        o.httpTransport = [this] {
            auto t = std::make_unique<RoutingTransport>();
            net = t.get();
            return t;
        };
        eng = std::make_unique<engine::Engine>(o);
        eng->device().setLocalClock([e = eng.get()] { return pibo::test::pinnedLocalTime(e->time()); });
        eng->host().install(host);
        eng->device().setPermission("android.permission.RECORD_AUDIO", true);
        logs = std::make_unique<engine::MemoryLogSink>();
        // What the player's event recorder adds: clips and motions as they start.
        auto& ev = eng->events();
        engine::AudioSystem::of(*eng).onPlay = [&ev](const engine::AudioPlayEvent& p) {
            ev.record("voice", {{"source", p.path}, {"clip", p.clip}, {"length", p.length}});
        };
        engine::AnimationSystem::of(*eng).onPlay = [&ev](const engine::MotionEvent& m) {
            ev.record("motion", {{"path", m.path}, {"state", m.state}});
        };
        textObserver_ = engine::Text::addObserver(
            [&ev](const std::string& path, const std::string& text) { ev.record("text", {{"path", path}, {"text", text}}); });
    }
    // What the reply frame showed when each line began to be spoken.
    std::vector<std::string> frameTextAtSay() const {
        std::vector<std::string> v;
        std::string current;
        for (auto& r : eng->events().records()) {
            if (r["kind"] == "text" && r["path"] == "MainCanvas/AIUI/CallBack/Frame/viewport/content/Text") current = r["text"];
            if (r["kind"] == "say") v.push_back(current);
        }
        return v;
    }
    int textObserver_ = 0;
    void TearDown() override {
        engine::Text::removeObserver(textObserver_);
        eng.reset();
        server->stop();
        engine::Log::removeSecret(pibo::YoudaoTtsManager::APP_KEY);
        engine::Log::removeSecret(pibo::YoudaoTtsManager::APP_SECRET);
    }

    // Up to the main scene with the start-up chain done and its greeting spoken.
    void startMainScene(int level = 1) {
        if (level != 1) setServerLevel(level);
        eng->scenes().loadScene("LoadScene");
        eng->host().post("ReceiveAndroidSetting", "HostMethod", "pibo-demo-token");
        ASSERT_TRUE(runUntil([&] { return eng->scenes().activeSceneName() == "officalScene"; }));
        ASSERT_TRUE(runUntil([&] { return logs->contains("InitIE>>> D: the greeting has finished"); }));
        ASSERT_TRUE(runUntil([&] { return !pibo::YoudaoTtsManager::APP_KEY.empty(); }));
        // The demo child signed in today, so the start-up armed idle interaction: its lines would
        // speak over the conversation under test.
        ASSERT_TRUE(runUntil([&] {
            auto* idle = pibo::WaitInteractMgr::Instance();
            return idle && idle->isInvoking("waitInteract");
        }));
        pibo::WaitInteractMgr::Instance()->cancelWaitInteractFun();
        eng->runFor(1);
        idle();
    }
    void setServerLevel(int level) {
        httplib::Client c("127.0.0.1", server->port());
        Json body = {{"mobile", "13800000000"}, {"level", level}};
        auto r = c.Post("/__admin/account", body.dump(), "application/json");
        ASSERT_TRUE(r && r->status == 200);
    }
    // Makes the child's level `level` in the app's copies, as a refreshed record would.
    void setLevel(int level) {
        if (auto* d = pibo::PlayerInfo::Instance()->playerData()) d->level = std::to_string(level);
        pibo::UserFirstInfo::Instance()->level = level;
    }
    // Waits until nothing is playing on the voice channel and no turn or line runs.
    void idle(double limit = 60) {
        runUntil([&] {
            auto* yd = pibo::YoudaoTtsManager::Instance();
            return !talk()->isPlaying() && ui()->runningTaskCount() == 0 && (!yd || yd->runningTaskCount() == 0) &&
                   !pibo::VoiceLine::Instance()->isReading() && eng->http().inFlight() == 0;
        }, limit);
        eng->runFor(0.1);
        eng->events().clear();
        net->sent.clear();
    }
    bool runUntil(const std::function<bool()>& pred, double wallSeconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (eng->http().inFlight()) std::this_thread::sleep_for(std::chrono::microseconds(16667));
            eng->tick(1.0 / 60);
        }
        return true;
    }
    // Runs the virtual clock for `seconds`: as fast as possible, but at real pace while a request
    // to the loopback server is in flight (its answer takes real time).
    void runFor(double seconds) {
        const double until = eng->time() + seconds;
        while (eng->time() < until) {
            if (eng->http().inFlight()) std::this_thread::sleep_for(std::chrono::microseconds(16667));
            eng->tick(1.0 / 60);
        }
    }
    void answer(const std::string& path, RoutingTransport::Handler h) { net->routes[path] = std::move(h); }
    void answer(const std::string& path, engine::InProcessReply reply) {
        net->routes[path] = [reply](const engine::HttpRequest&) { return reply; };
    }
    void fault(const std::string& path, const std::string& kind, int count = 1, int stallMs = 0) {
        httplib::Client c("127.0.0.1", server->port());
        Json body = {{"path", path}, {"kind", kind}, {"count", count}};
        if (stallMs) body["stall_ms"] = stallMs;
        auto res = c.Post("/__admin/fault", body.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }

    pibo::AIUIManager* ui() const { return pibo::AIUIManager::Instance(); }
    engine::AudioSource* talk() const { return engine::alive(pibo::MusicManeger::Instance()->talkMusic); }
    engine::GameObject* obj(const std::string& path) const { return eng->scenes().find(path); }
    engine::Text* replyText() const {
        return obj("MainCanvas/AIUI/CallBack/Frame/viewport/content/Text")->getComponent<engine::Text>();
    }
    bool frameShown() const { return obj("MainCanvas/AIUI/CallBack")->activeSelf(); }
    engine::InputField* chatInput() const { return engine::alive(pibo::UIManager::Instance()->tuLinApi); }
    std::vector<std::string> said() const {
        std::vector<std::string> v;
        for (auto& r : eng->events().ofKind("say")) v.push_back(r["text"].get<std::string>());
        return v;
    }
    std::vector<Json> says() const { return eng->events().ofKind("say"); }
    std::vector<std::string> voices() const {
        std::vector<std::string> v;
        for (auto& r : eng->events().ofKind("voice"))
            if (r["source"].get<std::string>().find("TalkMusic") != std::string::npos) v.push_back(r["clip"].get<std::string>());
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
