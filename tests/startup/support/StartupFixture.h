#pragma once
#include <ctime>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/AppConfig.h"
#include "app/frame/GlobalConfig.h"
#include "app/startup/LoadSceneAssetsbundle.h"
#include "app/startup/LoadSceneMgr.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/host/HostBridge.h"
#include "engine/host/HostInterface.h"
#include "engine/log/MemoryLogSink.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Text.h"
#include "engine/support/TempDir.h"
#include "server/Server.h"
#include "tests/support/PinnedDay.h"

// A host that answers like the Android host and records every call as "class.method".
class RecordingHost : public engine::HostInterface {
public:
    std::vector<std::string> calls;
    std::string versionName = "1";

    engine::HostValue getStaticField(const std::string& cls, const std::string& field) override {
        calls.push_back(cls + "." + field);
        if (cls == "com.unity3d.player.UnityPlayer" && field == "currentActivity")
            return engine::HostObject{1, "activity"};
        throw engine::HostError("no static field " + field);
    }
    engine::HostValue construct(const std::string& cls, const engine::HostArgs&) override {
        calls.push_back(cls + ".<new>");
        return engine::HostObject{next_++, cls};
    }
    engine::HostValue callStatic(const std::string& cls, const std::string& method, const engine::HostArgs&) override {
        calls.push_back(cls + "." + method);
        if (method == "getInstance") return engine::HostObject{next_++, cls};
        if (method == "getUid") return std::string("desktop-uid");
        return {};
    }
    engine::HostValue call(const engine::HostObject& obj, const std::string& method, const engine::HostArgs&) override {
        calls.push_back(obj.className + "." + method);
        if (method == "getPackageManager") return engine::HostObject{90, "packageManager"};
        if (method == "getPackageName") return std::string("com.DefaultCompany.PiboNew");
        if (method == "getPackageInfo") return engine::HostObject{91, "packageInfo"};
        if (method == "startRecording") return std::string("rec.wav");
        if (method == "getAudioDuration") return 0;
        return {};
    }
    engine::HostValue getField(const engine::HostObject&, const std::string& field) override {
        if (field == "versionName") return versionName;
        throw engine::HostError("no field " + field);
    }
    bool called(const std::string& what) const {
        return std::find(calls.begin(), calls.end(), what) != calls.end();
    }

private:
    uint64_t next_ = 100;
};

// The app with its real configuration against a pibo-server on a free loopback port.
class StartupFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<pibo::server::Server> server;
    std::unique_ptr<engine::Engine> eng;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::unique_ptr<engine::MemoryLogSink> logs;
    std::vector<std::string> texts;
    std::vector<std::string> sceneEvents;
    int textObserver = 0;

    void SetUp() override {
        pibo::server::ServerOptions so;
        so.dbPath = ":memory:";
        so.seedFile = std::string(PIBO_SOURCE_DIR) + "/config/server/seed.json";
        server = std::make_unique<pibo::server::Server>(so);
        server->start();
        {
            httplib::Client c("127.0.0.1", server->port());
            const std::string pinned = pibo::test::pinServerDay(c);
            ASSERT_TRUE(pinned.empty()) << pinned;
        }
        pibo::LoadSceneMgr::isAndCon = false;
        pibo::LoadSceneMgr::checkUpdate = false;
        engine::Engine::Options o;
        o.configDir = std::string(PIBO_SOURCE_DIR) + "/config";
        o.dataDir = dir.file("data");
        eng = std::make_unique<engine::Engine>(o);
        pibo::AppConfig::Instance()->setBackend(server->baseUrl());
        eng->device().setLocalClock([e = eng.get()] { return pibo::test::pinnedLocalTime(e->time()); });
        eng->host().install(host);
        logs = std::make_unique<engine::MemoryLogSink>();
        textObserver = engine::Text::addObserver([this](const std::string&, const std::string& t) { texts.push_back(t); });
        eng->scenes().onSceneEvent = [this](const std::string& s, const std::string& what) {
            sceneEvents.push_back(s + " " + what);
        };
    }
    void TearDown() override {
        engine::Text::removeObserver(textObserver);
        eng.reset();
        server->stop();
    }

    // Ticks the virtual clock until `pred` holds; gives up after `wallSeconds` of real time.
    bool runUntil(const std::function<bool()>& pred, double wallSeconds = 15) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            eng->tick(1.0 / 60);
        }
        return true;
    }
    // Like runUntil, but the clock stands still while a request is on the wire: a reply on
    // loopback takes no time the app could notice, however loaded this machine is. Without it a
    // line's synthesis lets seconds of timers pass, and a later line cancels it before it starts.
    bool runUntilReplied(const std::function<bool()>& pred, double wallSeconds = 15) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (onTheWire())
                eng->http().pump();
            else
                eng->tick(1.0 / 60);
        }
        return true;
    }
    // Requests to a path containing this are stalled by the test: the clock does not wait for them.
    std::string stalledPath;
    bool onTheWire() const {
        for (auto& r : eng->http().inFlightRequests())
            if (stalledPath.empty() || r->url().find(stalledPath) == std::string::npos) return true;
        return false;
    }
    // Runs the clock `seconds` on, standing still while a request is on the wire.
    void advanceReplied(double seconds) {
        const double end = eng->time() + seconds;
        runUntilReplied([&] { return eng->time() >= end - 1e-9; }, 30);
    }
    bool sawText(const std::string& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
    std::string activeScene() const { return eng->scenes().activeSceneName(); }
    int count(const std::string& sceneEvent) const {
        return int(std::count(sceneEvents.begin(), sceneEvents.end(), sceneEvent));
    }

    // Admin route of the server: the next `count` requests of `path` get the fault.
    void fault(const std::string& path, const std::string& kind, int count = 1, int stallMs = 0) {
        httplib::Client c("127.0.0.1", server->port());
        nlohmann::json body = {{"path", path}, {"kind", kind}, {"count", count}};
        if (stallMs) body["stall_ms"] = stallMs;
        auto res = c.Post("/__admin/fault", body.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no reply"));
    }
    void sendToken(const std::string& token = "pibo-demo-token") {
        eng->host().post("ReceiveAndroidSetting", "HostMethod", token);
    }
};
