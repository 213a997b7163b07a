// Cold start of the player on the real clock: `pibo` is started with a fresh data directory (no
// audio cache, no settings) and its embedded pibo-server, and the event log it writes is read as it
// grows. The figures are when "officalScene" is on screen and when Pibo says its first line: the
// events' own times (the engine's clock, which on the real clock is the wall time since the app
// started), and the wall times since the process was spawned (the embedded server's start too).
//
//   pibo_coldstart_bench [RUNS]    RUNS starts (default 5); prints each and the medians
//
// The last line is for scripts/bench: "coldstart: scene S s, say S s (medians of N; ...)".
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGiveUp = 20;  // seconds: a start that takes this long is reported as failed

struct Start {
    std::optional<double> scene, say;          // event times
    std::optional<double> sceneWall, sayWall;  // since the spawn
};

// Starts one player and reads its event log until the first say (or the give-up time).
Start runOnce(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "data");
    const auto events = (dir / "events.jsonl").string();
    const auto script = (dir / "script.txt").string();
    std::ofstream(script) << "wait " << kGiveUp << "\nquit\n";
    std::vector<std::string> args = {PIBO_PLAYER_PATH, "--data-dir", (dir / "data").string(), "--events", events,
                                     "--script",       script,       "--local-time",          "10:00"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Start out;
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        std::fprintf(stderr, "coldstart: cannot start %s\n", argv[0]);
        return out;
    }
    std::ifstream in;
    std::string pending;
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
    while (!out.say && seconds() < kGiveUp) {
        if (!in.is_open()) in.open(events);
        if (in.is_open()) {
            in.clear();
            std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            pending += chunk;
            const double now = seconds();
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                const auto rec = nlohmann::json::parse(pending.substr(0, nl), nullptr, false);
                pending.erase(0, nl + 1);
                if (!rec.is_object()) continue;
                const auto kind = rec.value("kind", "");
                const double t = rec.value("t", 0.0);
                if (kind == "scene" && !out.scene && rec.value("scene", "") == "officalScene" &&
                    rec.value("what", "") == "activated")
                    out.scene = t, out.sceneWall = now;
                if (kind == "say" && !out.say) out.say = t, out.sayWall = now;
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            break;
        }
        // The bench polls; the player it measures runs on its own.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (pid) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char tmpl[] = "/tmp/pibo-coldstart-XXXXXX";
    if (!::mkdtemp(tmpl)) return 2;
    const std::filesystem::path root = tmpl;
    std::vector<double> scenes, says, sceneWalls, sayWalls;
    auto text = [](const std::optional<double>& v) { return v ? std::to_string(*v) : std::string("never"); };
    for (int i = 0; i < runs; ++i) {
        const Start s = runOnce(root / std::to_string(i));
        std::printf("run %d: scene %s, say %s (since the spawn: %s, %s)\n", i + 1, text(s.scene).c_str(),
                    text(s.say).c_str(), text(s.sceneWall).c_str(), text(s.sayWall).c_str());
        if (!s.scene || !s.say) continue;
        scenes.push_back(*s.scene);
        says.push_back(*s.say);
        sceneWalls.push_back(*s.sceneWall);
        sayWalls.push_back(*s.sayWall);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (scenes.empty() || says.empty()) {
        std::printf("coldstart: failed (the player never reached the main scene or never spoke)\n");
        return 1;
    }
    std::printf("coldstart: scene %.3f s, say %.3f s (medians of %zu; since the spawn %.3f s, %.3f s)\n",
                median(scenes), median(says), says.size(), median(sceneWalls), median(sayWalls));
    return 0;
}
