#pragma once
#include <gtest/gtest.h>
#include <httplib.h>
#include <ctime>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/frame/AppConfig.h"
#include "app/frame/GlobalConfig.h"
#include "app/routine/WaitInteractMgr.h"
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
#include "engine/support/TempDir.h"
#include "engine/ui/Text.h"
#include "tests/support/InProcessServer.h"
#include "tests/support/TestApp.h"

// The app with its real configuration against a pibo-server on a free loopback port.
class StartupFixture : public ::testing::Test, protected pibo::test::TestApp {
protected:
    pibo::test::InProcessServer server;
    std::vector<std::string> texts;
    std::vector<std::string> sceneEvents;
    int textObserver = 0;

    void SetUp() override {
        const std::string serving = server.start();
        ASSERT_TRUE(serving.empty()) << serving;
        startEngine();
        pibo::AppConfig::Instance()->setBackend(server->baseUrl());
        textObserver =
            engine::Text::addObserver([this](const std::string&, const std::string& t) { texts.push_back(t); });
        eng->scenes().onSceneEvent = [this](const std::string& s, const std::string& what) {
            sceneEvents.push_back(s + " " + what);
        };
    }
    void TearDown() override {
        engine::Text::removeObserver(textObserver);
        eng.reset();
        server.stop();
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
    // Until `pred` holds with no request left in flight; no clock time passes while a reply is on
    // its way, so the server answers "at once" however busy the machine is.
    bool runAnswered(const std::function<bool()>& pred, double wallSeconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            while (eng->http().inFlight() > 0 && std::chrono::steady_clock::now() < end) {
                eng->http().pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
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
    // The main scene once the greeting has finished, with idle interaction cancelled so that it
    // stays out of the way.
    void startWithoutIdle() {
        eng->scenes().loadScene("LoadScene");
        sendToken();
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
        ASSERT_TRUE(runUntil([&] { return logs->contains("InitIE>>> D: the greeting has finished"); }));
        auto* idle = pibo::WaitInteractMgr::Instance();
        ASSERT_TRUE(runUntil([&] { return idle->isInvoking("waitInteract"); }));
        idle->cancelWaitInteractFun();
        advanceReplied(1);
    }
    // Admin route `route` of pibo-server; its reply (discarded when not JSON).
    nlohmann::json admin(const std::string& route, const nlohmann::json& body) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Post("/__admin/" + route, body.dump(), "application/json");
        EXPECT_TRUE(res && res->status == 200) << route << ": " << (res ? res->body : "no reply");
        return res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
    }
    // The requests pibo-server received on `path`, oldest first.
    nlohmann::json requests(const std::string& path) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get("/__admin/requests?path=" + path);
        return res ? nlohmann::json::parse(res->body)["data"]["requests"] : nlohmann::json::array();
    }
};
