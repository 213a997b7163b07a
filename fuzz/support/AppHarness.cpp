/*
 * Boots the app once per process against a short-lived local server, then replaces its network
 * with canned replies. The engine owns the transport, which has a real and an in-process side; a
 * raw pointer to it lets the harness flip sides and change the reply. Boot completes inside the
 * first get(), so callers receive an app whose main scene already runs. From then on a caller sets
 * a reply, triggers requests and lets frames pass until they are answered.
 */
#include "fuzz/support/AppHarness.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/frame/AppConfig.h"
#include "engine/core/SceneManager.h"
#include "engine/host/HostBridge.h"
#include "engine/host/HostError.h"
#include "engine/host/HostInterface.h"
#include "engine/net/CurlTransport.h"
#include "engine/net/HttpClient.h"
#include "server/Server.h"

namespace pibo::fuzz {
namespace {

// Answers host calls the way the Android host does, with nothing behind them.
class QuietHost : public engine::HostInterface {
public:
    engine::HostValue getStaticField(const std::string& cls, const std::string& field) override {
        if (cls == "com.unity3d.player.UnityPlayer" && field == "currentActivity")
            return engine::HostObject{1, "activity"};
        throw engine::HostError("no static field " + field);
    }
    engine::HostValue construct(const std::string& cls, const engine::HostArgs&) override {
        return engine::HostObject{next_++, cls};
    }
    engine::HostValue callStatic(const std::string& cls, const std::string& method, const engine::HostArgs&) override {
        if (method == "getInstance") return engine::HostObject{next_++, cls};
        if (method == "getUid") return std::string("fuzz-uid");
        // Methods not listed return an empty value instead of throwing, unlike the field lookups.
        return {};
    }
    engine::HostValue call(const engine::HostObject&, const std::string& method, const engine::HostArgs&) override {
        if (method == "getPackageManager") return engine::HostObject{90, "packageManager"};
        if (method == "getPackageName") return std::string("com.DefaultCompany.PiboNew");
        if (method == "getPackageInfo") return engine::HostObject{91, "packageInfo"};
        if (method == "startRecording") return std::string("rec.wav");
        if (method == "getAudioDuration") return 1;
        return {};
    }
    engine::HostValue getField(const engine::HostObject&, const std::string& field) override {
        if (field == "versionName") return std::string("1");
        throw engine::HostError("no field " + field);
    }

private:
    // Handles made at run time count up from 100, clear of the fixed ids 1, 90 and 91 above.
    uint64_t next_ = 100;
};

}  // namespace

// The real network while the app starts, the in-process answers after.
struct AppHarness::Switch : engine::HttpTransport {
    engine::CurlTransport real;
    engine::InProcessTransport fake;
    bool useFake = false;
    engine::InProcessReply reply = engine::InProcessReply::fail("offline");

    Switch() {
        // The handler reads `reply` when a request is handled and returns a copy, so one reply
        // serves any number of requests.
        fake.setHandler([this](const engine::HttpRequest&) { return reply; });
    }
    void start(std::shared_ptr<engine::HttpRequest> r) override {
        if (useFake)
            fake.start(std::move(r));
        else
            real.start(std::move(r));
    }
    void pump() override {
        // Both sides are pumped whatever the flag says, so a request begun on the real side can
        // still finish after the flip.
        real.pump();
        fake.pump();
    }
    void abort(engine::HttpRequest& r) override {
        // The switch doesn't remember which side started a request, so both are told.
        real.abort(r);
        fake.abort(r);
    }
};

AppHarness& AppHarness::get() {
    static AppHarness* h = new AppHarness();  // never destroyed: the process ends with it
    return *h;
}

AppHarness::AppHarness() { boot(); }

void AppHarness::boot() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/pibo-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dataDir_ = tmpl;

    server::ServerOptions so;
    so.dbPath = ":memory:";
    so.seedFile = std::string(PIBO_SOURCE_DIR) + "/config/server/seed.json";
    so.threads = 4;
    server::Server srv(so);
    srv.start();

    engine::Engine::Options o;
    o.configDir = std::string(PIBO_SOURCE_DIR) + "/config";
    o.dataDir = dataDir_ + "/data";
    o.httpTransport = [this] {
        auto s = std::make_unique<Switch>();
        // The pointer is taken before ownership moves to the engine; it stays valid as long as the
        // engine keeps its transport.
        switch_ = s.get();
        return std::unique_ptr<engine::HttpTransport>(std::move(s));
    };
    eng_ = std::make_unique<engine::Engine>(o);
    // Singletons live in the engine: the app's configuration is set once it exists.
    AppConfig::Instance()->load(std::string(PIBO_SOURCE_DIR) + "/config/app.json");
    // Set after load, so the address from the file can't replace that of the local server.
    AppConfig::Instance()->setBackend(srv.baseUrl());
    eng_->host().install(std::make_shared<QuietHost>());
    eng_->scenes().loadScene("LoadScene");
    eng_->host().post("ReceiveAndroidSetting", "HostMethod", "pibo-demo-token");

    // Start-up: until the main scene runs and its first requests are answered.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto started = [&] { return eng_->scenes().activeSceneName() == "officalScene"; };
    while (!started() && std::chrono::steady_clock::now() < end) eng_->tick(1.0 / 60);
    if (!started()) {
        std::fprintf(stderr, "fuzz harness: the main scene did not start\n");
        std::abort();
    }
    // While a request is in flight only the network is pumped, so game time stands still during
    // real waits; a frame passes only when nothing is pending.
    for (int i = 0; i < 600 && std::chrono::steady_clock::now() < end; ++i) {
        if (eng_->http().inFlight() > 0)
            eng_->http().pump();
        else
            eng_->tick(1.0 / 60);
    }
    // The server stops only after the flip and a few settled frames, which gives leftover real
    // requests a chance to finish against it.
    switch_->useFake = true;
    offline();
    settle(5);
    srv.stop();
    std::atexit([] {
        // The error code overload keeps a failed removal from throwing during process exit.
        std::error_code ec;
        std::filesystem::remove_all(get().dataDir_, ec);
    });
}

void AppHarness::answerWith(engine::InProcessReply reply) { switch_->reply = std::move(reply); }

void AppHarness::offline() { switch_->reply = engine::InProcessReply::fail("offline"); }

void AppHarness::settle(int frames) {
    // settle(20) runs at least 20 frames and goes on while requests are in flight, up to 600
    // frames, which is 10 simulated seconds. Asking for more than 600 runs exactly that many.
    for (int i = 0; i < frames || (eng_->http().inFlight() > 0 && i < 600); ++i) eng_->tick(1.0 / 60);
}

engine::InProcessReply replyFrom(unsigned char how, std::string body) {
    engine::InProcessReply r;
    // A byte of 7 gives 7 % 5 = 2, the chunked form, where "abcde" is split into "ab" and "cde".
    switch (how % 5) {
    case 0: r = engine::InProcessReply::ok(std::move(body)); break;
    case 1: r = engine::InProcessReply::withStatus(500, std::move(body)); break;
    case 2: {  // streamed in two pieces without a length
        size_t half = body.size() / 2;
        r = engine::InProcessReply::chunked({body.substr(0, half), body.substr(half)});
        break;
    }
    case 3:  // the connection ends after the body
        r = engine::InProcessReply::ok(std::move(body));
        // Status and body stay those of a good reply, so readers meet data together with a
        // transport error.
        r.transportError = "connection reset";
        break;
    default:
        r = engine::InProcessReply::ok(std::move(body));
        // The audio type is attached whatever the body holds.
        r.headers.emplace_back("Content-Type", "audio/mpeg");
        break;
    }
    return r;
}

}  // namespace pibo::fuzz
