#include "player/Player.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>

#include "app/frame/AppConfig.h"
#include "engine/core/Engine.h"
#include "engine/device/Uuid.h"
#include "engine/log/Log.h"
#include "host/DesktopHost.h"
#include "player/Command.h"
#include "player/CommandRunner.h"
#include "player/EventRecorder.h"

namespace pibo::player {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kStep = 1.0 / 60;
constexpr auto kFrame = std::chrono::microseconds(16667);
// The player never reads the in-memory records back; dropping them keeps a long session small.
constexpr uint64_t kFramesPerRecordFlush = 600;

volatile std::sig_atomic_t g_stop = 0;
extern "C" void onStopSignal(int) { g_stop = 1; }

int msUntil(Clock::time_point when) {
    // Rounded up, so a wait never returns just before the deadline and spins.
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(when - Clock::now()).count();
    return left > 0 ? static_cast<int>((left + 999) / 1000) : 0;
}

// The device id: from the config, else made once and kept in the data directory.
std::string deviceId(const std::string& configured, const std::string& dataDir) {
    if (!configured.empty()) return configured;
    const std::string file = dataDir + "/device-id";
    std::string id;
    if (std::ifstream in(file); in) std::getline(in, id);
    if (id.size() >= 16) return id;
    id = engine::Uuid::random();
    std::ofstream(file) << id << '\n';
    return id;
}

}  // namespace

Player::Player(PlayerOptions options) : opts_(std::move(options)), narrator_(stdout) {}

Player::~Player() {
    runner_.reset();
    recorder_.reset();
    if (engine_) engine_->host().uninstall();
    engine_.reset();
    host_.reset();
    server_.stop();
}

int Player::run() {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGPIPE, SIG_IGN);
    interactive_ = opts_.scriptFile.empty();

    std::string error;
    if (!setUp(error)) {
        std::fprintf(stderr, "pibo: %s\n", error.c_str());
        return SetupFailed;
    }
    int rc = interactive_ ? runConsole() : runScript();
    server_.stop();
    return rc;
}

bool Player::setUp(std::string& error) {
    auto* config = AppConfig::Instance();
    const std::string configFile = opts_.configFile.empty() ? std::string(PIBO_CONFIG_DIR) + "/app.json" : opts_.configFile;
    if (!config->load(configFile, &error)) return false;

    std::string dataDir = opts_.dataDir.empty() ? config->dataDir() : opts_.dataDir;
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) {
        error = "cannot create the data directory " + dataDir + ": " + ec.message();
        return false;
    }
    ::chmod(dataDir.c_str(), 0700);
    dataDir = fs::absolute(dataDir, ec).lexically_normal().string();
    config->setDataDir(dataDir);

    std::string backend = opts_.backend;
    if (backend.empty()) {
        if (!server_.start(EmbeddedServer::locate(), dataDir + "/pibo-server.db", dataDir + "/pibo-server.log", error))
            return false;
        backend = server_.baseUrl();
    }
    config->setBackend(backend);

    engine::Engine::Options eo;
    eo.dataDir = dataDir;
    engine_ = std::make_unique<engine::Engine>(eo);
    auto& eng = *engine_;
    eng.device().setUniqueId(deviceId(config->str("host", "deviceId"), dataDir));
    // The child has let the app use the microphone, as on the phone after the first question.
    eng.device().setPermission("android.permission.RECORD_AUDIO", true);

    if (!opts_.eventsFile.empty() && !eng.events().openFile(opts_.eventsFile)) {
        error = "cannot write the event log " + opts_.eventsFile;
        return false;
    }
    auto before = eng.events().onRecord;
    eng.events().onRecord = [this, before](const engine::Json& rec) {
        if (before) before(rec);
        narrator_.onRecord(rec);
    };

    host::DesktopHost::Settings hs;
    hs.versionName = config->str("host", "versionName", hs.versionName);
    hs.dataDir = dataDir;
    host_ = std::make_shared<host::DesktopHost>(eng.host(), hs, [e = engine_.get()] { return e->time(); });
    eng.host().install(host_);
    recorder_ = std::make_unique<EventRecorder>(eng, *host_);
    runner_ = std::make_unique<CommandRunner>(eng, *host_);

    token_ = opts_.token ? *opts_.token : config->str("host", "token");
    if (!token_.empty()) engine::Log::addSecret(token_);

    narrator_.say("pibo: backend " + backend + ", data in " + dataDir +
                  (opts_.virtualClock ? ", virtual clock" : ", real clock"));
    if (!eng.scenes().loadScene("LoadScene")) {
        error = "cannot load the start scene LoadScene";
        return false;
    }
    pendingToken_ = opts_.autoToken && !token_.empty();
    if (!pendingToken_)
        narrator_.say(std::string(token_.empty() ? "no login token configured" : "the token is left to you") +
                      ": send one with  host ReceiveAndroidSetting.HostMethod TOKEN");
    lastFrame_ = Clock::now();
    return true;
}

void Player::frame(double dt) {
    engine_->tick(dt);
    lastFrame_ = Clock::now();
    // The host hands over the token once the app's first frame has run.
    if (pendingToken_) {
        pendingToken_ = false;
        host_->sendToken(token_);
    }
    if (host_->takeReloadRequest()) {
        host_->activityRestarted();
        engine_->scenes().loadScene("LoadScene");
        pendingToken_ = opts_.autoToken && !token_.empty();
    }
    server_.drain();
    if (engine_->frameCount() % kFramesPerRecordFlush == 0) engine_->events().clear();
}

void Player::pace(int ms) {
    if (interactive_) console_.waitForInput(ms);
    else if (ms > 0) ::poll(nullptr, 0, ms);
}

void Player::advance(double seconds) {
    if (opts_.virtualClock) {
        const long long ticks = std::llround(seconds / kStep);
        for (long long i = 0; i < ticks && !g_stop; ++i) {
            // While a reply is on its way the clock may not outrun it.
            if (engine_->http().inFlight() > 0) {
                const auto next = lastFrame_ + kFrame;
                while (!g_stop && Clock::now() < next) pace(msUntil(next));
            } else if (interactive_) {
                console_.waitForInput(0);
            }
            frame(kStep);
        }
        return;
    }
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!g_stop && Clock::now() < end) {
        const auto next = lastFrame_ + kFrame;
        pace(msUntil(std::min(next, end)));
        if (Clock::now() < next && Clock::now() < end) continue;
        const double dt = std::min(0.25, std::chrono::duration<double>(Clock::now() - lastFrame_).count());
        frame(dt);
    }
}

bool Player::execute(const std::string& line) {
    Command cmd;
    std::string error;
    if (!Command::parse(line, cmd, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return false;
    }
    switch (cmd.kind) {
    case Command::Kind::None: return true;
    case Command::Kind::Wait: advance(cmd.number); return true;
    case Command::Kind::Quit: quit_ = true; return true;
    case Command::Kind::Help: narrator_.say(Command::help()); return true;
    default: break;
    }
    std::string said;
    if (!runner_->run(cmd, said, error)) {
        std::fprintf(stderr, "error: %s: %s\n", line.c_str(), error.c_str());
        return false;
    }
    if (!said.empty()) narrator_.say("> " + said);
    return true;
}

int Player::runScript() {
    std::ifstream in(opts_.scriptFile);
    if (!in) {
        std::fprintf(stderr, "pibo: cannot read the script %s\n", opts_.scriptFile.c_str());
        return SetupFailed;
    }
    std::string line;
    int number = 0;
    while (!quit_ && !g_stop && std::getline(in, line)) {
        ++number;
        if (!execute(line)) {
            std::fprintf(stderr, "pibo: %s:%d: the command failed; stopping\n", opts_.scriptFile.c_str(), number);
            return CommandFailed;
        }
        // On the real clock commands take a frame each, as if typed one after the other.
        Command cmd;
        std::string ignored;
        if (!opts_.virtualClock && Command::parse(line, cmd, ignored) && cmd.kind != Command::Kind::None &&
            cmd.kind != Command::Kind::Wait)
            advance(kStep);
    }
    return g_stop ? CommandFailed : Ok;
}

int Player::runConsole() {
    narrator_.say(opts_.virtualClock ? "type commands ('help' for the list); the clock moves only with 'wait'"
                                     : "type commands ('help' for the list)");
    while (!quit_ && !g_stop && !console_.finished()) {
        if (opts_.virtualClock) {
            console_.waitForInput(200);
        } else {
            const auto next = lastFrame_ + kFrame;
            console_.waitForInput(msUntil(next));
        }
        while (!quit_ && !g_stop && console_.hasLine()) execute(console_.takeLine());
        if (!opts_.virtualClock && !quit_ && Clock::now() >= lastFrame_ + kFrame) {
            const double dt = std::min(0.25, std::chrono::duration<double>(Clock::now() - lastFrame_).count());
            frame(dt);
        }
    }
    return Ok;
}

}  // namespace pibo::player
