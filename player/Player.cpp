/*
 * Puts the whole desktop session together and drives it. run() calls setUp(), which loads the
 * configuration, locks the data directory, starts a server if none was named, and then builds the
 * engine, host, recorder, runner and optional window in that order. After that either runScript()
 * or runConsole() feeds lines to execute(), and time passes through advance() and frame().
 * lastFrame_ sets the pace, while quit_ and g_stop end the loops. The destructor takes the parts
 * down in an order that keeps what they refer to alive.
 */
#include "player/Player.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/frame/AppConfig.h"
#include "app/growth/PlayerInfo.h"
#include "app/routine/SwitchBGController.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/device/Uuid.h"
#include "engine/log/EventLog.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "host/DesktopHost.h"
#include "player/Command.h"
#include "player/CommandRunner.h"
#include "player/EventRecorder.h"
#include "window/Window.h"

namespace pibo::player {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One tick of the virtual clock; kFrame is the same sixtieth as a real waiting time, rounded to
// whole microseconds.
constexpr double kStep = 1.0 / 60;
constexpr auto kFrame = std::chrono::microseconds(16667);
// The player never reads the in-memory records back; dropping them keeps a long session small.
constexpr uint64_t kFramesPerRecordFlush = 600;

// The handler does nothing but set this flag, which is all a signal handler may do here; the loops
// look at it between steps. frame() sets it too when the window closes.
volatile std::sig_atomic_t g_stop = 0;
extern "C" void onStopSignal(int) { g_stop = 1; }

int msUntil(Clock::time_point when) {
    // Rounded up, so a wait never returns just before the deadline and spins.
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(when - Clock::now()).count();
    // 1 microsecond left gives 1 ms, 1500 give 2 ms and 2000 give exactly 2 ms; a passed deadline
    // gives 0.
    return left > 0 ? static_cast<int>((left + 999) / 1000) : 0;
}

// The device id: from the config, else made once and kept in the data directory.
std::string deviceId(const std::string& configured, const std::string& dataDir) {
    if (!configured.empty()) return configured;
    const std::string file = dataDir + "/device-id";
    std::string id;
    if (std::ifstream in(file); in) std::getline(in, id);
    // A missing, empty or cut-off file leaves fewer than 16 characters, and a new id then takes
    // its place.
    if (id.size() >= 16) return id;
    id = engine::Uuid::random();
    std::ofstream(file) << id << '\n';
    return id;
}

// The device's wall clock for --local-time: today at `hhmm`, running on with the engine clock, so a
// script sees the same hour (sky, day lines) whenever it is run.
std::function<std::tm()> pinnedLocalClock(engine::Engine& eng, int hhmm) {
    const std::time_t now = std::time(nullptr);
    std::tm start{};
    localtime_r(&now, &start);
    // 1930 becomes hour 19, minute 30.
    start.tm_hour = hhmm / 100;
    start.tm_min = hhmm % 100;
    start.tm_sec = 0;
    // Lets mktime work out whether daylight saving time applies at that hour.
    start.tm_isdst = -1;
    const std::time_t origin = std::mktime(&start);
    const double startedAt = eng.time();
    return [&eng, origin, startedAt] {
        // Counts from the engine time at the moment of pinning, so on the virtual clock the hour
        // moves only with the ticks. The engine is held by reference; the function goes to the
        // engine's own device, not beyond it.
        const std::time_t t = origin + std::time_t(eng.time() - startedAt);
        std::tm out{};
        localtime_r(&t, &out);
        return out;
    };
}

// False with the reason when `path` is not a file that can be read.
bool readable(const std::string& path, std::string& why) {
    std::error_code ec;
    // Asked separately, because opening a directory as an input stream can succeed and only
    // reading it fails.
    if (fs::is_directory(path, ec)) {
        why = "it is a directory";
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

// False with the reason when no file can be made in `dir`.
bool writable(const std::string& dir, std::string& why) {
    // Making a real file also catches a read-only file system, which permission bits alone would
    // not show.
    const std::string probe = dir + "/.pibo-write-check";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Holds the data directory for this process: its database and settings are not shared with
// another player. -1 with the reason when it cannot be had. The lock ends with the process.
int lockDataDir(const std::string& dir, std::string& why) {
    const std::string file = dir + "/pibo.lock";
    // Opened without truncating, since the file may hold the process number of the current owner,
    // wanted for the message below. Close-on-exec keeps the server child from holding the lock
    // after the player is gone.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "cannot open " + file + ": " + std::strerror(errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because the calls below may change errno before the reason is put
        // together.
        const int err = errno;
        char pid[32] = {};
        const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        std::string holder = n > 0 ? std::string(pid, size_t(n)) : "";
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
        ::close(fd);
        why = err == EWOULDBLOCK
                  ? "the data directory " + dir + " is in use by another pibo" +
                        (holder.empty() ? "" : " (process " + holder + ")") + "; choose another with --data-dir"
                  : "cannot lock " + file + ": " + std::strerror(err);
        return -1;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Written only once the lock is held, so the number belongs to the owner. If this fails the
    // lock still counts, so a warning is enough.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0)
        engine::Log::warning("cannot note this process in ", file, ": ", std::strerror(errno));
    // The caller must keep the descriptor open: closing it gives the lock up.
    return fd;
}

}  // namespace

Player::Player(PlayerOptions options) : opts_(std::move(options)), narrator_(stdout) {}

Player::~Player() {
    // What the scene still tells while it is torn down goes to the console only.
    narrator_.onLine = nullptr;
    // The window, runner and recorder were built on the engine, and the last two on the host as
    // well. The recorder's destructor still clears callbacks on both, so these go first.
    window_.reset();
    runner_.reset();
    recorder_.reset();
    if (engine_) engine_->host().uninstall();
    // The host's worker posts into the engine's host bridge: the host goes first.
    host_.reset();
    engine_.reset();
    server_.stop();
    // Released last, after the server has stopped, so another player cannot take the directory
    // while the database is still in use.
    if (lockFd_ >= 0) ::close(lockFd_);
}

int Player::run() {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // Writing to a closed pipe or socket then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    interactive_ = opts_.scriptFile.empty();

    std::string error;
    // A script that cannot be read is said before anything starts.
    if (!interactive_ && !readable(opts_.scriptFile, error)) {
        std::fprintf(stderr, "pibo: cannot read the script %s: %s\n", opts_.scriptFile.c_str(), error.c_str());
        return SetupFailed;
    }
    if (!setUp(error)) {
        std::fprintf(stderr, "pibo: %s\n", error.c_str());
        return SetupFailed;
    }
    int rc = interactive_ ? runConsole() : runScript();
    if (window_) {
        long rssKb = 0, peakKb = 0;
        if (std::ifstream st("/proc/self/status"); st)
            for (std::string l; std::getline(st, l);) {
                // The numbers are in kB and follow the six characters of the label; strtol skips
                // the blanks between.
                if (l.rfind("VmRSS:", 0) == 0) rssKb = std::strtol(l.c_str() + 6, nullptr, 10);
                if (l.rfind("VmHWM:", 0) == 0) peakKb = std::strtol(l.c_str() + 6, nullptr, 10);
            }
        std::fprintf(stderr,
                     "pibo: window drew %llu frames (%s renderer), %.2f ms a frame on average (%.2f ms shown); "
                     "memory %.1f MB, peak %.1f MB\n",
                     static_cast<unsigned long long>(window_->framesDrawn()), window_->rendererName().c_str(),
                     window_->meanDrawMs(), window_->meanFrameMs(), double(rssKb) / 1024, double(peakKb) / 1024);
    }
    // The destructor stops it too; a second stop() finds no child and does nothing.
    server_.stop();
    return rc;
}

bool Player::setUp(std::string& error) {
    // Read before the engine, which is made from it, and handed to the engine's app once it exists.
    AppConfig loaded;
    // Points at the local copy for now and is turned to the app's own instance below, so the same
    // name serves before and after the engine exists.
    auto* config = &loaded;
    const std::string configFile =
        opts_.configFile.empty() ? std::string(PIBO_CONFIG_DIR) + "/app.json" : opts_.configFile;
    if (!config->load(configFile, &error)) return false;

    std::string dataDir = opts_.dataDir.empty() ? config->dataDir() : opts_.dataDir;
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) {
        error = "cannot create the data directory " + dataDir + ": " + ec.message();
        return false;
    }
    // Tested before the lock, which needs to make a file there as well; this way the message can
    // suggest another directory.
    if (std::string why; !writable(dataDir, why)) {
        error = "the data directory " + dataDir + " is not writable (" + why + "); choose another with --data-dir";
        return false;
    }
    ::chmod(dataDir.c_str(), 0700);
    if (lockFd_ = lockDataDir(dataDir, error); lockFd_ < 0) return false;
    // Absolute from here on, so the server, the engine and the host get the same path whatever the
    // working directory is.
    dataDir = fs::absolute(dataDir, ec).lexically_normal().string();
    config->setDataDir(dataDir);

    std::string backend = opts_.backend;
    if (backend.empty()) {
        // The shipped accounts (the demo child and the others the README names).
        std::string seed = std::string(PIBO_CONFIG_DIR) + "/server/seed.json";
        // Without the file the name is cleared, and the server is started without --seed.
        if (!fs::is_regular_file(seed, ec)) seed.clear();
        if (!server_.start(EmbeddedServer::locate(), dataDir + "/pibo-server.db", seed, dataDir + "/pibo-server.log",
                           error))
            return false;
        backend = server_.baseUrl();
    }
    config->setBackend(backend);
    // Kept for noteReply(), which compares URLs with it, and for interact(), which builds its URL
    // from it.
    backend_ = backend;

    engine::Engine::Options eo;
    eo.dataDir = dataDir;
    eo.httpLimits = engine::HttpLimits::from(config->section("network"));
    engine_ = std::make_unique<engine::Engine>(eo);
    auto& eng = *engine_;
    config = AppConfig::Instance();
    *config = std::move(loaded);
    eng.device().setUniqueId(deviceId(config->str("host", "deviceId"), dataDir));
    // A negative value means that no time was given, and the device keeps its own clock.
    if (opts_.localTime >= 0) eng.device().setLocalClock(pinnedLocalClock(eng, opts_.localTime));

    if (!opts_.eventsFile.empty() && !eng.events().openFile(opts_.eventsFile)) {
        error = "cannot write the event log " + opts_.eventsFile;
        return false;
    }
    eng.events().setRotation(static_cast<size_t>(opts_.eventsMaxBytes), opts_.eventsKeep);
    // The earlier observer is kept and called first, so the narrator comes on top of it rather
    // than in its place.
    auto before = eng.events().onRecord;
    eng.events().onRecord = [this, before](const engine::Json& rec) {
        if (before) before(rec);
        narrator_.onRecord(rec);
    };

    // Whether the backend answers at all: said once, and a script run that never reached it fails.
    eng.http().onDone = [this](const engine::HttpRequest& r) { noteReply(r); };

    host::DesktopHost::Settings hs;
    hs.versionName = config->str("host", "versionName", hs.versionName);
    hs.dataDir = dataDir;
    hs.sparkUrl = config->str("spark", "chatUrl");
    hs.browserCommand = config->str("host", "browser", hs.browserCommand);
    // The host reads the engine's time through a plain pointer, one more reason why the destructor
    // drops the host before the engine.
    host_ = std::make_shared<host::DesktopHost>(eng.host(), hs, [e = engine_.get()] { return e->time(); });
    eng.host().install(host_);
    host_->setMicrophone(&eng.device().microphone());
    // The host measures the audio the app fetched (its audio-length query) ...
    auto fetched = eng.http().onDone;
    // Wraps noteReply() from above: that runs for every finished request, and then the bytes of a
    // successful GET go to the host.
    eng.http().onDone = [this, fetched](const engine::HttpRequest& r) {
        if (fetched) fetched(r);
        if (r.method() == engine::HttpMethod::Get && r.succeeded()) host_->noteFetched(r.url(), r.bytes());
    };
    // ... and plays its own voice's speech through the audio layer.
    host_->onSpeech = [this](const std::string& path, const std::string&) { playHostSpeech(path); };
    // Made before the start scene is loaded, so that the loading itself is recorded.
    recorder_ = std::make_unique<EventRecorder>(eng, *host_);
    runner_ = std::make_unique<CommandRunner>(eng, *host_);
    if (opts_.window && !openWindow(error)) return false;

    token_ = opts_.token ? *opts_.token : config->str("host", "token");
    // Registered with the log before frame() hands the token to the host.
    if (!token_.empty()) engine::Log::addSecret(token_);

    narrator_.say("pibo: backend " + backend + ", data in " + dataDir +
                  (opts_.virtualClock ? ", virtual clock" : ", real clock"));
    if (!eng.scenes().loadScene("LoadScene")) {
        error = "cannot load the start scene LoadScene";
        return false;
    }
    // With the developer login the app signs in by itself; the host hands over no token then.
    hostLogin_ = config->isUseASLogin();
    pendingToken_ = autoToken();
    if (!hostLogin_)
        narrator_.say(
            "the developer login is on: sign in on LoginScene with  type LoginCanvas/Username MOBILE, "
            "type LoginCanvas/Password PASSWORD, click LoginCanvas/LoginBtn");
    else if (!pendingToken_)
        narrator_.say(std::string(token_.empty() ? "no login token configured" : "the token is left to you") +
                      ": send one with  host ReceiveAndroidSetting.HostMethod TOKEN");
    // Set last, so the time spent on setting up does not count towards the first frame.
    lastFrame_ = Clock::now();
    return true;
}

bool Player::openWindow(std::string& error) {
    window::Window::Hooks hooks;
    // Goes through the same runner as a typed "shake" command, so both behave alike.
    hooks.shake = [this] {
        Command shake;
        shake.kind = Command::Kind::Shake;
        shake.verb = "shake";
        if (const Outcome o = runner_->run(shake); o.ok) narrator_.say("> " + o.said);
    };
    // The background the child chose: the time-of-day sky shows its type's material.
    hooks.skyMaterial = [] {
        // In time-of-day mode the types count from 1 and the materials from 0: type 3 gives
        // "type/2". A type out of range falls back to the material of the index.
        auto* bg = SwitchBGController::Instance();
        if (bg->index_ == SwitchBGController::kTimeOfDayIndex && bg->type >= 1 &&
            bg->type <= SwitchBGController::kTypeCount)
            return "Materials/SwitchBG/type/" + std::to_string(bg->type - 1);
        return "Materials/SwitchBG/" + std::to_string(bg->index_);
    };
    hooks.say = [this](const std::string& line) { narrator_.say(line); };
    window_ = std::make_unique<window::Window>(*engine_, std::move(hooks));
    window::Window::Options wo;
    wo.lookFile = std::string(PIBO_CONFIG_DIR) + "/window/look.json";
    if (!window_->open(wo, error)) {
        // Other code takes a set window_ to mean an open window, so one that failed to open must
        // not stay.
        window_.reset();
        return false;
    }
    // Holds a plain pointer to the window; the destructor therefore clears onLine before it drops
    // the window.
    narrator_.onLine = [w = window_.get()](const std::string& line) { w->addEventLine(line); };
    return true;
}

void Player::sendInteraction() {
    // One at a time: the backend queues them in the order they arrive.
    if (interactions_.empty() || (interactionSent_ && !interactionSent_->isDone())) return;
    // Kept after sending, because its isDone() tells when the next one may go. frame() calls this
    // again each time, so the queue moves on without further commands.
    interactionSent_ = interactions_.front();
    interactions_.pop_front();
    engine_->http().send(interactionSent_);
}

// True means that the request was queued, not that the backend has accepted it. It fails until the
// app knows a child with a mobile number.
bool Player::interact(int kind, const std::string& condition, const std::string& line) {
    auto* info = pibo::PlayerInfo::Instance();
    const pibo::PlayerData* child = info ? info->playerData() : nullptr;
    if (!child || child->mobile.empty()) {
        std::fprintf(stderr, "error: %s: no child is signed in yet\n", line.c_str());
        return false;
    }
    // The child's mobile names the account, so that no token goes into the request.
    engine::Json body = {{"mobile", child->mobile}, {"type", kind}, {"details", {{"condition", condition}}}};
    auto req = engine::HttpRequest::post(backend_ + "/__admin/interact");
    req->body(body.dump(), "application/json");
    interactions_.push_back(req);
    // Goes out at once when nothing is on its way; otherwise it waits its turn in the queue.
    sendInteraction();
    narrator_.say("> the backend brings interaction " + std::to_string(kind) + " (" + condition +
                  ") at Pibo's next idle ask");
    return true;
}

bool Player::screenshot(const std::string& file) {
    if (!window_) {
        std::fprintf(stderr, "error: screenshot needs the window (--window)\n");
        return false;
    }
    std::string error;
    if (!window_->screenshot(file, error)) {
        std::fprintf(stderr, "error: screenshot: %s\n", error.c_str());
        return false;
    }
    char at[32];
    std::snprintf(at, sizeof at, " at %.2f s", engine_->time());
    narrator_.say("> screenshot " + file + at);
    return true;
}

void Player::noteReply(const engine::HttpRequest& r) {
    const std::string& url = r.url();
    // The backend must be followed by a slash or by nothing. Otherwise a backend on port 80 would
    // also match a URL on port 8080, which begins with the same characters.
    if (url.compare(0, backend_.size(), backend_) != 0 || (url.size() > backend_.size() && url[backend_.size()] != '/'))
        return;
    // Any status counts, even an error page: something did answer.
    if (r.responseCode() > 0) {
        backendReached_ = true;
        return;
    }
    // Told once at most, only for a failed connection, and not after the backend has answered
    // before.
    if (backendReached_ || unreachableSaid_ || r.result() != engine::HttpResult::TransportError) return;
    unreachableSaid_ = true;
    const char* hint = opts_.backend.empty()
                           ? "The embedded pibo-server does not answer."
                           : "Is pibo-server running there? Without --backend the player starts its own.";
    std::fprintf(stderr, "pibo: cannot reach the backend at %s (%s). %s\n", backend_.c_str(), r.error().c_str(), hint);
}

// One step of everything. The recorder looks after the engine has ticked, so it sees this frame's
// colours, and the narrator comes after the host so that it judges typing pauses with the new
// time.
void Player::frame(double dt) {
    engine_->tick(dt);
    recorder_->tick();
    host_->pump();
    narrator_.tick(engine_->time());
    // The next wait and the next real time step are both measured from here.
    lastFrame_ = Clock::now();
    sendInteraction();
    // The host hands over the token once the app's first frame has run.
    if (pendingToken_) {
        // Cleared first, so the token goes out once per scene start.
        pendingToken_ = false;
        host_->sendToken(token_);
    }
    if (host_->takeReloadRequest()) {
        host_->activityRestarted();
        engine_->scenes().loadScene("LoadScene");
        // Set after the token step above, so the token leaves in the next frame, when the reloaded
        // start scene has ticked once.
        pendingToken_ = autoToken();
    }
    server_.drain();
    // Closing the window ends the session, even in the middle of a wait.
    if (window_ && !window_->frame()) {
        quit_ = true;
        // quit_ alone would not end a running advance(), which looks only at g_stop. runScript()
        // asks the window afterwards to tell this apart from a signal.
        g_stop = 1;
    }
    // Every 600 frames, about ten seconds at 60 frames a second.
    if (engine_->frameCount() % kFramesPerRecordFlush == 0) engine_->events().clear();
}

void Player::playHostSpeech(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto clip = engine::AudioClip::fromWav(fs::path(path).filename().string(), bytes, &error);
    if (!clip) {
        engine::Log::warning("the host's voice cannot be played: ", error);
        return;
    }
    // Held weakly, so if the object has been destroyed this gives null and a new one is made;
    // otherwise the same source is used again with the new clip.
    auto* out = engine::alive(hostVoice_);
    if (!out) {
        // The host's own audio output, outside the app's scenes' lifetime.
        auto o = engine::GameObject::create("HostVoice");
        engine_->scenes().dontDestroyOnLoad(o.get());
        o->addComponent<engine::AudioSource>();
        hostVoice_ = o->weak();
        out = o.get();
    }
    auto* source = out->getComponent<engine::AudioSource>();
    source->setClip(clip);
    source->play();
}

// In a console session the wait also collects typed lines and may end early when input comes, so
// callers check the clock again. A script leaves standard input alone.
void Player::pace(int ms) {
    if (interactive_)
        console_.waitForInput(ms);
    else if (ms > 0)
        ::poll(nullptr, 0, ms);
}

void Player::advance(double seconds) {
    if (opts_.virtualClock) {
        // Rounded to whole ticks: 0.5 s makes 30, 0.01 s makes 1 and 0.005 s makes none.
        const long long ticks = std::llround(seconds / kStep);
        for (long long i = 0; i < ticks && !g_stop; ++i) {
            // While a reply (or the host's own work) is on its way the clock may not outrun it.
            if (engine_->http().inFlight() > 0 || host_->busy() > 0) {
                // Real time is kept only while something is pending; otherwise the ticks run as
                // fast as they can.
                const auto next = lastFrame_ + kFrame;
                while (!g_stop && Clock::now() < next) pace(msUntil(next));
            } else if (interactive_) {
                // Just looks, without waiting. Lines typed meanwhile are queued and run after this
                // command.
                console_.waitForInput(0);
            }
            frame(kStep);
        }
        return;
    }
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!g_stop && Clock::now() < end) {
        const auto next = lastFrame_ + kFrame;
        // Ends at the next frame or the end of the wait, whichever comes first, so the last frame
        // may be a short one.
        pace(msUntil(std::min(next, end)));
        // Woken early by input: wait on, without a frame.
        if (Clock::now() < next && Clock::now() < end) continue;
        // After a stall of two seconds the engine moves on by only a quarter of a second, so one
        // step is never huge.
        const double dt = std::min(0.25, std::chrono::duration<double>(Clock::now() - lastFrame_).count());
        frame(dt);
    }
}

// Runs one line to its end, including any time it takes. False means that it failed and the reason
// has been printed.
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
    case Command::Kind::Screenshot: return screenshot(cmd.args[0]);
    case Command::Kind::Interact: return interact(static_cast<int>(cmd.number), cmd.args[1], line);
    case Command::Kind::Mouse: {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!window_)
            error = "mouse needs the window (--window)";
        else if (runner_->screenRect(cmd.args[0], x0, y0, x1, y1, error)) {
            // The middle of the object's rectangle: from 100 to 200 across and 40 to 60 down gives
            // (150, 50).
            const engine::Vec2 at{(x0 + x1) / 2, (y0 + y1) / 2};
            window_->click(at);
            narrator_.say("> mouse click on " + cmd.args[0] + " at (" + std::to_string(std::lround(at.x)) + ", " +
                          std::to_string(std::lround(at.y)) + ")");
            return true;
        }
        std::fprintf(stderr, "error: %s: %s\n", line.c_str(), error.c_str());
        return false;
    }
    case Command::Kind::Stick: {
        double until = 0;
        const Outcome held = runner_->stick(cmd, until);
        if (!held.ok) {
            std::fprintf(stderr, "error: %s: %s\n", line.c_str(), held.error.c_str());
            return false;
        }
        narrator_.say("> " + held.said);
        // The runner gives the engine time at which the hold ends. With one second to go this runs
        // 61 virtual ticks, one past the end, before the release is told.
        advance(std::max(0.0, until - engine_->time()) + 1.0 / 60);
        narrator_.say("> released the " + cmd.args[0] + " stick");
        return true;
    }
    case Command::Kind::Hold: {
        const Outcome down = runner_->holdDown(cmd.args[0]);
        if (!down.ok) {
            std::fprintf(stderr, "error: %s: %s\n", line.c_str(), down.error.c_str());
            return false;
        }
        narrator_.say("> " + down.said);
        // Frames run on between press and release, so the app sees a real hold. A stop signal
        // shortens the wait, but the release still follows.
        advance(cmd.number);
        const Outcome up = runner_->holdUp(cmd.args[0]);
        if (!up.ok) {
            std::fprintf(stderr, "error: %s: %s\n", line.c_str(), up.error.c_str());
            return false;
        }
        narrator_.say("> " + up.said);
        return true;
    }
    // The remaining kinds need neither the window nor the clock here and go to the runner.
    default: break;
    }
    const Outcome o = runner_->run(cmd);
    if (!o.ok) {
        std::fprintf(stderr, "error: %s: %s\n", line.c_str(), o.error.c_str());
        return false;
    }
    if (!o.said.empty()) narrator_.say("> " + o.said);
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
        // The first failing command ends the script, and its line number is told.
        if (!execute(line)) {
            std::fprintf(stderr, "pibo: %s:%d: the command failed; stopping\n", opts_.scriptFile.c_str(), number);
            return CommandFailed;
        }
        // On the real clock commands take a frame each, as if typed one after the other.
        Command cmd;
        std::string ignored;
        // Blank lines take no time and 'wait' has already taken its own. On the virtual clock no
        // frame is added.
        if (!opts_.virtualClock && Command::parse(line, cmd, ignored) && cmd.kind != Command::Kind::None &&
            cmd.kind != Command::Kind::Wait)
            advance(kStep);
    }
    // A signal ends the script as a failure; closing the window sets the same flag but is an
    // ordinary end.
    if (g_stop && !(window_ && window_->closed())) return CommandFailed;
    if (window_ && !opts_.screenshotFile.empty() && !window_->closed() && !screenshot(opts_.screenshotFile))
        return CommandFailed;
    // Only when a failure was told and no later request got an answer; a backend that came up late
    // does not fail the run.
    if (unreachableSaid_ && !backendReached_) {
        std::fprintf(stderr, "pibo: the run ended without ever reaching the backend\n");
        return BackendUnreachable;
    }
    return Ok;
}

int Player::runConsole() {
    narrator_.say(opts_.virtualClock ? "type commands ('help' for the list); the clock moves only with 'wait'"
                                     : "type commands ('help' for the list)");
    // With the window open the session goes on until the window closes, even without a console.
    while (!quit_ && !g_stop && (!console_.finished() || window_)) {
        if (opts_.virtualClock) {
            // The clock waits for 'wait'; the window still draws and takes the mouse.
            console_.waitForInput(window_ ? 16 : 200);
            // frame() is not called between commands in this mode, so a closed window has to be
            // noticed here.
            if (window_ && !window_->frame()) quit_ = true;
        } else {
            const auto next = lastFrame_ + kFrame;
            console_.waitForInput(msUntil(next));
        }
        while (!quit_ && !g_stop && console_.hasLine()) execute(console_.takeLine());
        // Input can cut the wait short, so a frame runs only when it is due. Typing quickly does
        // not speed the engine up.
        if (!opts_.virtualClock && !quit_ && Clock::now() >= lastFrame_ + kFrame) {
            const double dt = std::min(0.25, std::chrono::duration<double>(Clock::now() - lastFrame_).count());
            frame(dt);
        }
    }
    // A failed command prints its error and the session goes on, so unlike a script the console
    // ends with Ok.
    return Ok;
}

}  // namespace pibo::player
