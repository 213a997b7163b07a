// Cost of one Engine::tick of the main scene at rest: the app started in-process against an
// in-process pibo-server on loopback, signed in, past the guide, the day's line said and the idle
// timer armed, then ticked on the virtual clock in 1/60-s steps.
//
//   IdleBlocked  idle interaction cancelled and blocked: no request leaves during the loop.
//   IdleRunning  idle interaction left on: its requests every 7-12 s and what Pibo does with the
//                replies fall inside the measured ticks.
//
// Time is the mean of the ticks; the counters give their spread (p50, p99, p99.9, max, in µs), the
// ticks over 4 ms (over4ms), those above 50 µs (over50us) and how many of them sent a request or
// took a reply (over50us_net), the
// requests sent during the loop, the objects, the enabled components the tick updates (updated),
// and the live frame tasks and pending timers.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/character/GesturesMgr.h"
#include "app/character/TouchManager.h"
#include "app/frame/AppConfig.h"
#include "app/frame/GlobalConfig.h"
#include "app/growth/EnergonCtrl.h"
#include "app/growth/GroupUIManager.h"
#include "app/guide/NoviceGuideMgr.h"
#include "app/routine/OneDayMgr.h"
#include "app/routine/SetupBgByTimeCtrl.h"
#include "app/routine/WaitInteractCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "app/startup/LoadSceneAssetsbundle.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/host/HostBridge.h"
#include "engine/log/MemoryLogSink.h"
#include "engine/net/HttpClient.h"
#include "host/DesktopHost.h"
#include "server/Server.h"

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr long long kTuesday10 = 1709568000 + 10 * 3600;  // 2024-03-05 10:00 in UTC+8, a school morning
const char* kDemo = "13800000000";
const char* kBox = "CharacterPrefab/Canvas/DayTxtBox";

// The app in its main scene, built once for all benchmarks of the run.
class IdleApp {
public:
    static IdleApp& get() {
        static IdleApp app;
        static bool started = (app.start(), true);
        (void)started;
        return app;
    }
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    engine::Engine& eng() { return *eng_; }
    engine::MemoryLogSink& logs() { return *logs_; }

    void tick() {
        eng_->tick(kFrame);
        pumpHost();
    }
    void pumpHost() { host_->pump(); }
    bool runUntil(const std::function<bool()>& pred, double wallSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            tick();
        }
        return true;
    }
    bool shown(const std::string& path) const {
        auto* o = eng_->scenes().find(path);
        return o && o->activeInHierarchy();
    }
    int objects(bool activeOnly) const {
        int n = 0;
        eng_->scenes().walk([&](engine::GameObject&) { return ++n, false; }, !activeOnly);
        return n;
    }
    int requestsSent() const { return sent_; }
    // Requests sent plus replies taken so far.
    int networkEvents() const { return sent_ + done_; }
    static bool idleArmed() {
        auto* wait = pibo::WaitInteractMgr::Instance();
        auto* ctrl = wait ? wait->ctrl() : nullptr;
        return wait && ((wait->isInvoking("waitInteract") && !wait->block) || (ctrl && ctrl->isInvoking("reqData")));
    }
    template <class T>
    bool has() const {
        return eng_->scenes().findObjectOfType<T>(true) != nullptr;
    }

private:
    IdleApp() = default;
    void start() {
        char tmpl[] = "/tmp/pibo-bench-XXXXXX";
        if (!::mkdtemp(tmpl)) {
            error_ = "no temporary directory";
            return;
        }
        dir_ = tmpl;
        pibo::server::ServerOptions so;
        so.dbPath = ":memory:";
        so.seedFile = std::string(PIBO_SOURCE_DIR) + "/config/server/seed.json";
        server_ = std::make_unique<pibo::server::Server>(so);
        server_->start();
        // The demo child, signed in today and past the main guide: the start arms the idle timer
        // and the day's line follows the guide state. The service clock stands on a school morning.
        if (!admin("clock", {{"time", kTuesday10}, {"frozen", true}}) ||
            !admin("account", {{"mobile", kDemo}, {"signedInToday", true}, {"guide", {{"main", "1"}}}}))
            return;

        engine::Engine::Options o;
        o.configDir = std::string(PIBO_SOURCE_DIR) + "/config";
        o.dataDir = dir_ + "/data";
        std::filesystem::create_directories(o.dataDir);
        eng_ = std::make_unique<engine::Engine>(o);
        pibo::AppConfig::Instance()->setBackend(server_->baseUrl());
        pibo::host::DesktopHost::Settings hs;
        hs.dataDir = o.dataDir;
        host_ = std::make_shared<pibo::host::DesktopHost>(eng_->host(), hs, [e = eng_.get()] { return e->time(); });
        eng_->host().install(host_);
        logs_ = std::make_unique<engine::MemoryLogSink>();
        eng_->http().onSend = [this](const engine::HttpRequest&) { ++sent_; };
        eng_->http().onDone = [this](const engine::HttpRequest&) { ++done_; };
        eng_->onActiveChanged = [this](engine::GameObject& obj, bool active) {
            if (obj.name() == "DayTxtBox") ++(active ? boxShown_ : boxHidden_);
        };

        eng_->scenes().loadScene("LoadScene");
        tick();
        host_->sendToken("pibo-demo-token");
        if (!runUntil([&] { return eng_->scenes().activeSceneName() == "officalScene"; }, 60))
            return fail("the main scene was not reached");
        if (!runUntil([&] { return logs_->contains("InitIE>>> D: the greeting has finished"); }, 60))
            return fail("the start-up chain did not finish");
        // The day's line: its box comes up, stays while the line is said, and goes again.
        if (!runUntil([&] { return boxShown_ > 0; }, 60)) return fail("the day's line was not shown");
        if (!runUntil([&] { return boxHidden_ > 0 && !shown(kBox); }, 60)) return fail("the day's line did not end");
        eng_->onActiveChanged = nullptr;
        // Idle interaction waits on one of its two timers: the arming's, or the request's 7-9 s.
        if (!pibo::WaitInteractMgr::Instance() || !runUntil([&] { return idleArmed(); }, 60))
            return fail("the idle timer is not armed");
        // The managers of the idle scene, wherever they wait.
        const std::pair<const char*, bool> managers[] = {
            {"TouchManager", has<pibo::TouchManager>()},
            {"GesturesMgr", has<pibo::GesturesMgr>()},
            {"EnergonCtrl", has<pibo::EnergonCtrl>()},
            {"GroupUIManager", has<pibo::GroupUIManager>()},
            {"NoviceGuideMgr", has<pibo::NoviceGuideMgr>()},
            {"OneDayMgr", has<pibo::OneDayMgr>()},
            {"SetupBgByTimeCtrl", has<pibo::SetupBgByTimeCtrl>()},
            {"WaitInteractMgr", has<pibo::WaitInteractMgr>()},
            {"WaitInteractCtrl", has<pibo::WaitInteractCtrl>()},
        };
        for (auto& [name, present] : managers)
            if (!present) return fail(std::string("no ") + name + " in the main scene");
        // Settle: a second with nothing new (tweens of the box and the sky done).
        for (int i = 0; i < 60; ++i) tick();
    }
    ~IdleApp() {
        if (eng_) eng_->host().uninstall();
        eng_.reset();
        if (server_) server_->stop();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    void fail(const std::string& why) {
        error_ = why;
        std::fprintf(stderr, "mainscene_bench: %s; the log so far:\n", why.c_str());
        for (auto& l : logs_->lines()) std::fprintf(stderr, "  %s\n", l.text.c_str());
    }
    bool admin(const std::string& route, const nlohmann::json& body) {
        httplib::Client c("127.0.0.1", server_->port());
        auto res = c.Post("/__admin/" + route, body.dump(), "application/json");
        if (res && res->status == 200) return true;
        error_ = "pibo-server refused /__admin/" + route;
        return false;
    }

    std::string dir_;
    std::string error_;
    std::unique_ptr<pibo::server::Server> server_;
    std::unique_ptr<engine::Engine> eng_;
    std::shared_ptr<pibo::host::DesktopHost> host_;
    std::unique_ptr<engine::MemoryLogSink> logs_;
    int sent_ = 0, done_ = 0;
    int boxShown_ = 0, boxHidden_ = 0;
};

constexpr double kSlowUs = 4000;  // a tick this long is a frame a child sees stutter

double threadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Times each tick on its own (manual time: the host pump and the log sink's clearing between
// ticks stay out), and reports the spread and what the scene holds. With `profiled`, the engine
// times its phases and every tick over 4 ms is printed to stderr with what took its time.
void measure(benchmark::State& state, IdleApp& app, bool profiled) {
    std::vector<double> us;
    us.reserve(size_t(state.max_iterations));
    const int sentBefore = app.requestsSent();
    int slowNet = 0;
    app.eng().setProfiling(profiled);
    for (auto _ : state) {
        const int net = app.networkEvents();
        // The thread's CPU time is read outside the timed span: it tells a tick that worked from
        // one that waited for the processor, profiled or not.
        const double cpu0 = threadCpu();
        const auto t0 = std::chrono::steady_clock::now();
        app.eng().tick(kFrame);
        const auto t1 = std::chrono::steady_clock::now();
        const double cpu = threadCpu() - cpu0;
        const std::chrono::duration<double> d = t1 - t0;
        state.SetIterationTime(d.count());
        us.push_back(d.count() * 1e6);
        slowNet += us.back() > 50 && app.networkEvents() != net;
        if (us.back() > kSlowUs) {
            const auto* p = app.eng().lastFrame();
            std::fprintf(
                stderr, "slow tick %.2f ms at frame %llu: %s\n", us.back() / 1e3,
                (unsigned long long)app.eng().frameCount(),
                p ? p->summary(0.5e-3).c_str() : ("cpu " + std::to_string(cpu * 1e3) + " ms, not profiled").c_str());
        }
        app.pumpHost();
        app.logs().clear();
    }
    app.eng().setProfiling(false);
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us.empty() ? 0 : us[std::min(us.size() - 1, size_t(q * double(us.size())))]; };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["p999_us"] = at(0.999);
    state.counters["max_us"] = us.empty() ? 0 : us.back();
    state.counters["over4ms"] = double(us.end() - std::upper_bound(us.begin(), us.end(), kSlowUs));
    state.counters["over50us"] = double(us.end() - std::upper_bound(us.begin(), us.end(), 50.0));
    state.counters["over50us_net"] = slowNet;
    state.counters["requests"] = app.requestsSent() - sentBefore;
    state.counters["objects_active"] = app.objects(true);
    state.counters["objects_all"] = app.objects(false);
    state.counters["updated"] = double(app.eng().enabledComponentCount());
    state.counters["tasks"] = double(app.eng().tasks().liveCount());
    state.counters["timers"] = double(app.eng().timers().pending());
}

void BM_MainSceneIdleBlocked(benchmark::State& state) {
    IdleApp& app = IdleApp::get();
    if (!app.ready()) return state.SkipWithError(app.error().c_str());
    auto* wait = pibo::WaitInteractMgr::Instance();
    wait->cancelWaitInteractFun();
    wait->block = true;
    measure(state, app, false);
    wait->block = false;
}

void BM_MainSceneIdleRunning(benchmark::State& state) {
    IdleApp& app = IdleApp::get();
    if (!app.ready()) return state.SkipWithError(app.error().c_str());
    auto* wait = pibo::WaitInteractMgr::Instance();
    wait->block = false;
    if (!IdleApp::idleArmed()) wait->askToInvokeWaitInteract(0);
    measure(state, app, state.range(0) != 0);
}

// 60 s of the virtual clock per repetition; the running one covers several idle rounds.
BENCHMARK(BM_MainSceneIdleBlocked)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3600)->Repetitions(5);
// Arg 1: the engine profiles each tick and the slow ones are explained on stderr; arg 0 measures
// the bare tick.
BENCHMARK(BM_MainSceneIdleRunning)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3600)
    ->Repetitions(5)
    ->Arg(0)
    ->Arg(1);

}  // namespace

BENCHMARK_MAIN();
