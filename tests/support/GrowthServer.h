#pragma once
#include <httplib.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StartupFixture.h"

// Admin access to the fixture's pibo-server: seed the demo child, read its state and the request log.
class GrowthFixture : public StartupFixture {
protected:
    using json = nlohmann::json;
    static constexpr const char* kMobile = "13800000000";  // the demo child

    void seed(json state, const std::string& mobile = kMobile) {
        state["mobile"] = mobile;
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Post("/__admin/account", state.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no reply"));
    }
    json account(const std::string& mobile = kMobile) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get(("/__admin/account?mobile=" + mobile).c_str());
        EXPECT_TRUE(res && res->status == 200);
        return res ? json::parse(res->body)["data"] : json();
    }
    std::vector<json> requests(const std::string& path) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get(("/__admin/requests?path=" + path).c_str());
        EXPECT_TRUE(res && res->status == 200);
        return res ? json::parse(res->body)["data"]["requests"].get<std::vector<json>>() : std::vector<json>{};
    }
    static std::string field(const json& request, const std::string& name) {
        for (auto& f : request["fields"])
            if (f["name"] == name) return f["value"].get<std::string>();
        return {};
    }
    // A kept-alive connection found dead is tried again once, so drops are injected several times.
    void inject(const std::string& path, const std::string& kind) {
        fault(path, kind, kind == "drop" ? 8 : 1, kind == "stall" ? 1500 : 0);
    }
    void clearFaults() {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Post("/__admin/fault/clear", "{}", "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    // Ticks until `pred` holds and returns the clock time then (-1 when it never did).
    double timeWhen(const std::function<bool()>& pred, double wallSeconds = 15) {
        return runUntilReplied(pred, wallSeconds) ? eng->time() : -1;
    }
    bool logged(const std::string& s) const { return logs->contains(s); }
    void startMainScene(const std::string& token = "pibo-demo-token") {
        eng->scenes().loadScene("LoadScene");
        sendToken(token);
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    }
    // The main scene for the demo child seeded with `state` and the guide done, once the
    // greeting has finished.
    void startGreeted(json state) {
        state["guide"] = {{"main", "1"}};
        seed(std::move(state));
        startMainScene();
        ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> D: the greeting has finished"); }));
    }
};
