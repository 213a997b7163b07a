// A fault run: the player against pibo-server while every backend route the app calls fails in
// one way. The script comes through a pipe, so the test arms and clears the faults between its
// rounds: a clean round names the routes, faulted rounds follow until every armed fault was
// taken, and a last clean round shows that a touch, a wake-word turn and an idle line still work.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/json/Json.h"
#include "support/Process.h"
#include "support/Scratch.h"

using engine::Json;

namespace {

constexpr long long kTuesday1140 = 1709568000 + 11 * 3600 + 40 * 60;  // 2024-03-05 11:40 in UTC+8

// One round of play: a touch, a wake-word turn, an idle line (queued by the test) and the host's
// refresh message. Under
// faults voice mode is switched by a message to its handler, not by the toggle: a failed answer
// leaves the conversation's loading view over the screen until its own button is pressed.
// Each round asks another question and hears another idle line, so that their syntheses are not
// taken from the audio cache and reach the services again.
std::string playRound(bool faulted, const std::string& question) {
    const std::string on = faulted ? "host BaiduWakeUp.OnToggleValueChange true\n" : "toggle AwakeMgr/Button on\n";
    const std::string off = faulted ? "host BaiduWakeUp.OnToggleValueChange false\n" : "toggle AwakeMgr/Button off\n";
    return "tap part:head\n"
           "wait 3\n" +
           on +
           "wait 6\n"
           "wake\n"
           "wait 5\n"
           "speak " +
           question +
           "\n"
           "wait 16\n" +
           off +
           "wait 2\n"
           "wait 14\n"
           "host ReceiveAndroidSetting.UpdateXgdk 1\n"
           "wait 2\n";
}

class FaultRunTest : public ::testing::TestWithParam<const char*> {
protected:
    Scratch serverDir, dir;
    ServerProcess server{PIBO_SERVER_PATH, serverDir.file("server.db")};
    std::atomic<bool> ended{false};  // the player has exited

    httplib::Client client() {
        const std::string url = server.url();
        return httplib::Client("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
    }
    Json admin(const std::string& route, const Json& body) {
        auto res = client().Post("/__admin/" + route, body.dump(), "application/json");
        EXPECT_TRUE(res && res->status == 200) << route << ": " << (res ? res->body : "no reply");
        return res ? Json::parse(res->body, nullptr, false)["data"] : Json();
    }
    Json adminGet(const std::string& route) {
        auto res = client().Get("/__admin/" + route);
        EXPECT_TRUE(res && res->status == 200) << route;
        return res ? Json::parse(res->body, nullptr, false)["data"] : Json();
    }
    // The events written so far, in order.
    std::vector<Json> events() {
        std::vector<Json> out;
        std::istringstream lines(dir.read("events.jsonl"));
        for (std::string line; std::getline(lines, line);) {
            Json j = Json::parse(line, nullptr, false);
            if (j.is_object()) out.push_back(j);
        }
        return out;
    }
    // The script marks the end of each part with a setting that nothing in the app reads.
    static bool isAnyMark(const Json& e) {
        return e.value("kind", "") == "setting" && e.value("key", "") == "faultRunMark";
    }
    static bool isMark(const Json& e, const std::string& name) { return isAnyMark(e) && e.value("value", "") == name; }
    // Sends `script` and a mark after it; waits until the player has run them. The backend's next
    // idle choice is a line of its own.
    bool play(int fd, const std::string& script, const std::string& mark) {
        admin("interact", {{"mobile", "13800000000"},
                           {"type", 3},
                           {"details", {{"condition", "3_1"}, {"text", "我们一起数星星吧, " + mark}}}});
        const std::string text = script + "set faultRunMark \"" + mark + "\"\n";
        if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
        while (std::chrono::steady_clock::now() < end && !ended) {
            for (const auto& e : events())
                if (isMark(e, mark)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (const auto& e : events())
            if (isMark(e, mark)) return true;
        return false;
    }
    // What went wrong, for a failure message: the player's errors and its last events.
    std::string story() {
        std::string out = dir.read("stderr.txt");
        const std::vector<Json> ev = events();
        for (const auto& e : ev)
            if (e.value("kind", "") == "http" || e.dump().find("Awaken") != std::string::npos ||
                e.dump().find("Fall") != std::string::npos)
                out += e.dump().substr(0, 200) + "\n";
        for (size_t i = ev.size() > 60 ? ev.size() - 60 : 0; i < ev.size(); ++i)
            out += ev[i].dump().substr(0, 300) + "\n";
        return out;
    }
    // Whether the last change of an object whose path ends with `tail` showed it.
    bool shown(const std::string& tail) {
        bool on = false;
        for (const auto& e : events()) {
            const std::string path = e.value("path", "");
            if (e.value("kind", "") == "active" && path.size() >= tail.size() &&
                path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
                on = e.value("active", false);
        }
        return on;
    }
    // Requests the app made after request-log entry `since`, by path.
    std::set<std::string> pathsSince(long long since, std::set<std::string>* faulted = nullptr) {
        std::set<std::string> paths;
        const Json log = adminGet("requests?limit=4000&since=" + std::to_string(since));
        for (const auto& r : log["requests"]) {
            paths.insert(r.value("path", ""));
            if (faulted && r["fault"].is_string()) faulted->insert(r.value("path", ""));
        }
        return paths;
    }
};

TEST_P(FaultRunTest, TheAppKeepsRunningAndStillAnswersAfterEveryRouteFailed) {
    const std::string kind = GetParam();
    admin("clock", {{"time", kTuesday1140}, {"frozen", true}});
    admin("daykind", {{"kind", "auto"}});
    admin("account", {{"mobile", "13800000000"},
                      {"level", 3},
                      {"signedInToday", true},
                      {"questionnaireToday", true},
                      {"guide", {{"main", "1"}}}});

    const std::string fifo = dir.file("script.pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Read and write: opening never waits for the player, and the player sees the end of the
    // script when this end is closed (not inherited, or the player would hold it open itself).
    int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ProcessResult proc;
    std::thread player([&] {
        proc = runProcess({PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "11:40", "--script", fifo, "--events",
                           dir.file("events.jsonl"), "--data-dir", dir.file("data"), "--backend", server.url()},
                          dir.path(), 600);
        ended = true;
    });
    struct Closer {
        int& fd;
        std::thread& t;
        ~Closer() {
            if (fd >= 0) ::close(fd);
            if (t.joinable()) t.join();
        }
    } closer{fd, player};

    ASSERT_TRUE(play(fd, "wait 8\n", "started")) << story();
    const long long started = adminGet("requests?limit=1")["last"];
    ASSERT_TRUE(play(fd, playRound(false, "天为什么是蓝的"), "clean")) << story();
    // The main scene's own start-up comes again with a token message, under the faults too.
    ASSERT_TRUE(play(fd, "host ReceiveAndroidSetting.HostMethod pibo-demo-token\nwait 8\n", "reloaded"));
    // The routes; a synthesis's own audio file is a path of its line, not a route.
    std::set<std::string> routes;
    for (const auto& p : pathsSince(started))
        if (p.rfind("/tuling/audio/", 0) != 0) routes.insert(p);
    ASSERT_GE(routes.size(), 8u);
    for (const auto& r : {"/apinew/Touched", "/v2/app/conversation/runs", "/apinew/WaitInteract",
                          "/api.php/Habit/getDakaNum", "/apinew/UserGetUserFirst"})
        EXPECT_TRUE(routes.count(r)) << r;

    // Each route fails once (a dropped kept-alive connection is tried again: it fails twice).
    const long long faultedFrom = adminGet("requests?limit=1")["last"];
    for (const auto& r : routes)
        admin("fault", {{"path", r},
                        {"kind", kind},
                        {"count", kind == std::string("drop") ? 2 : 1},
                        {"stall_ms", 1500},
                        {"bytes", 8 << 20}});
    // A fault can keep a later request of its round from being made: rounds go on until every
    // armed fault was taken (or a route is no longer called at all).
    const char* questions[] = {"太阳为什么热", "恐龙去哪了", "你会唱歌吗", "讲个故事"};
    for (int round = 0; round < 4 && !adminGet("fault").empty(); ++round)
        ASSERT_TRUE(play(
            fd, playRound(true, questions[round]) + "host ReceiveAndroidSetting.HostMethod pibo-demo-token\nwait 8\n",
            "faulted" + std::to_string(round)))
            << story();
    std::set<std::string> faulted;
    pathsSince(faultedFrom, &faulted);
    std::set<std::string> missed;
    for (const auto& r : routes)
        if (!faulted.count(r)) missed.insert(r);
    EXPECT_TRUE(missed.empty()) << "never faulted: " << Json(missed).dump();
    admin("fault/clear", Json::object());

    // What a child does about what the faults left on the screen: a record without a health of
    // 100 lays Pibo down until it is awakened, a failed answer leaves the loading view up.
    std::string child;
    if (shown("/AwakeningView")) child += "click PopupCanvas/AwakeningView/btn_yes\nwait 8\n";
    if (shown("MainCanvas/LoadView")) child += "click MainCanvas/LoadView/Button\nwait 1\n";
    if (!child.empty()) ASSERT_TRUE(play(fd, child, "tidied")) << story();

    ASSERT_TRUE(play(fd, playRound(false, "你几岁了"), "after")) << story();
    ::close(fd);
    fd = -1;
    player.join();
    ASSERT_EQ(proc.exitCode, 0) << proc.err;

    // After the faults: the touch is answered, the wake word is greeted and the question
    // answered, and the idle line is said.
    const std::vector<Json> ev = events();
    // The last round starts after the mark that precedes its own.
    size_t after = 0;
    while (after < ev.size() && !isMark(ev[after], "after")) ++after;
    ASSERT_LT(after, ev.size());
    size_t from = after;
    while (from > 0 && !isAnyMark(ev[from - 1])) --from;
    auto next = [&](size_t i, auto pred) {
        for (; i < after; ++i)
            if (pred(ev[i])) return i;
        return ev.size();
    };
    auto http = [&](const std::string& part) {
        return [part](const Json& e) {
            return e.value("kind", "") == "http" && e.value("url", "").find(part) != std::string::npos;
        };
    };
    auto said = [](const Json& e) { return e.value("kind", "") == "say"; };
    auto message = [](const std::string& m) {
        return [m](const Json& e) { return e.value("kind", "") == "host_message" && e.value("method", "") == m; };
    };
    auto hostCall = [](const std::string& m) {
        return [m](const Json& e) { return e.value("kind", "") == "host_call" && e.value("method", "") == m; };
    };
    // The touch: its line before voice mode comes on, and its report to the backend.
    const size_t voiceOn = next(from, hostCall("InitWakeUp"));
    ASSERT_LT(voiceOn, ev.size()) << "voice mode never came on";
    EXPECT_LT(next(from, said), voiceOn) << "the touch got no line";
    EXPECT_LT(next(from, http("/apinew/Touched")), ev.size()) << "no touch report";
    const size_t wake = next(voiceOn, message("WakeupResult"));
    ASSERT_LT(wake, ev.size());
    const size_t greeting = next(wake, said);
    ASSERT_LT(greeting, ev.size()) << "no greeting";
    const size_t runs = next(greeting, http("/v2/app/conversation/runs"));
    ASSERT_LT(runs, ev.size()) << "the question never reached the chat";
    const size_t idle = next(runs, http("/apinew/WaitInteract"));
    EXPECT_LT(next(runs, said), idle) << "the answer was not said";
    ASSERT_LT(idle, ev.size()) << "no idle ask";
    EXPECT_LT(next(idle,
                   [](const Json& e) {
                       return e.value("kind", "") == "say" && e.value("text", "").rfind("我们一起数星星吧, ", 0) == 0;
                   }),
              ev.size())
        << "no idle line";
}

INSTANTIATE_TEST_SUITE_P(EachKind, FaultRunTest,
                         ::testing::Values("garbage", "http500", "invalid_token", "stall", "drop", "endless",
                                           "oversized"));

}  // namespace
