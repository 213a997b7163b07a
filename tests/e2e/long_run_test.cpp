// A long run: eight simulated hours of idle interaction, touches, feeding, wake-word conversations
// and activities on the virtual clock, under LeakSanitizer. The engine's counts of tasks, timers
// and tweens and the process's memory stay flat, and the event log is bounded by its rotation.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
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

constexpr long long kTuesday1400 = 1709568000 + 14 * 3600;  // 2024-03-05 14:00 in UTC+8
constexpr int kHours = 8;

// One hour of play; `stats` first, so each sample is taken at the same point of an hour.
const char kHour[] =
    "stats\n"
    "tap part:head\n"
    "wait 4\n"
    "tap part:hand\n"
    "wait 4\n"
    "press EnergonCtrl.onIconClick\n"
    "wait 10\n"
    "toggle AwakeMgr/Button on\n"
    "wait 6\n"
    "wake\n"
    "wait 5\n"
    "speak 天为什么是蓝的\n"
    "wait 25\n"
    "toggle AwakeMgr/Button off\n"
    "wait 3\n"
    "activity exercise\n"
    "wait 110\n"
    "tap part:body\n"
    "wait 3433\n";  // idle interaction for the rest of the hour

TEST(LongRun, EightHoursStayFlatAndTheEventLogRotates) {
    Scratch serverDir, dir;
    ServerProcess server(PIBO_SERVER_PATH, serverDir.file("server.db"));
    {
        const std::string url = server.url();
        httplib::Client c("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
        for (auto [route, body] : {std::pair<const char*, Json>{"clock", {{"time", kTuesday1400}, {"frozen", true}}},
                                   {"daykind", {{"kind", "auto"}}},
                                   {"account",
                                    {{"mobile", "13800000000"},
                                     {"level", 3},
                                     {"power", 40},
                                     {"signedInToday", true},
                                     {"questionnaireToday", true},
                                     {"guide", {{"main", "1"}}}}}}) {
            auto res = c.Post(std::string("/__admin/") + route, body.dump(), "application/json");
            ASSERT_TRUE(res && res->status == 200) << route;
        }
    }
    std::string script = "wait 8\n";
    for (int h = 0; h < kHours; ++h) script += kHour;
    script += "stats\n";
    // Leaks are reported when the player exits; a small quarantine keeps freed memory from
    // counting as growth.
    const char* before = std::getenv("ASAN_OPTIONS");
    std::string asan = std::string(before ? before : "") + ":detect_leaks=1:quarantine_size_mb=16";
    ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    ProcessResult proc;
    std::atomic<bool> ended{false};
    std::thread player([&] {
        proc = runProcess({PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--script",
                           dir.write("script.txt", script), "--events", dir.file("events.jsonl"), "--events-max-mb",
                           "1", "--events-keep", "2", "--data-dir", dir.file("data"), "--backend", server.url()},
                          dir.path(), 1500);
        ended = true;
    });
    // The backend's idle choices stay lines, queued ahead all the time (the queue keeps 100), so
    // that nothing waits for an answer of the child's (a story's question) between the scripted
    // parts.
    {
        const std::string url = server.url();
        httplib::Client c("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
        const char* lines[] = {"你今天学到了什么新东西吗?", "我们一起数星星吧", "你最喜欢什么颜色呀?"};
        for (int i = 0; !ended; ++i) {
            const Json q = {{"mobile", "13800000000"},
                            {"type", 3},
                            {"details", {{"condition", "3_" + std::to_string(i % 3 + 1)}, {"text", lines[i % 3]}}}};
            c.Post("/__admin/interact", q.dump(), "application/json");
            if (i % 10 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    player.join();
    if (before)
        ::setenv("ASAN_OPTIONS", before, 1);
    else
        ::unsetenv("ASAN_OPTIONS");
    ASSERT_EQ(proc.exitCode, 0) << proc.err.substr(0, 8000);

    std::vector<Json> samples;
    std::istringstream out(proc.out);
    for (std::string line; std::getline(out, line);)
        if (auto at = line.find("stats: {"); at != std::string::npos)
            samples.push_back(Json::parse(line.substr(at + 7)));
    ASSERT_EQ(samples.size(), size_t(kHours + 1));
    // The first hour settles the main scene; from then on nothing grows.
    const Json& settled = samples[1];
    std::string table;
    for (auto& s : samples) table += s.dump() + "\n";
    std::cout << "hourly samples:\n" << table;
    for (const char* key : {"tasks", "timers", "tweens", "objects"}) {
        long long most = 0;
        for (size_t i = 1; i < samples.size(); ++i) most = std::max(most, samples[i][key].get<long long>());
        EXPECT_LE(samples.back()[key].get<long long>(), settled[key].get<long long>() + 5) << key << "\n" << table;
        EXPECT_LE(most, settled[key].get<long long>() + 20) << key << "\n" << table;
    }
    EXPECT_LT(samples.back()["rss_kb"].get<long long>() - settled["rss_kb"].get<long long>(), 48 * 1024) << table;

    // The event log: the current file and two old ones, each within its size.
    namespace fs = std::filesystem;
    for (const std::string f : {"events.jsonl", "events.jsonl.1", "events.jsonl.2"}) {
        ASSERT_TRUE(fs::exists(dir.file(f))) << f;
        EXPECT_LE(fs::file_size(dir.file(f)), 1u << 20) << f;
    }
    EXPECT_FALSE(fs::exists(dir.file("events.jsonl.3")));
    // What the last file holds is the end of the run, idle interaction still going.
    const std::string last = dir.read("events.jsonl");
    EXPECT_NE(last.find("/apinew/WaitInteract"), std::string::npos);
    EXPECT_NE(last.find("\"kind\":\"stats\""), std::string::npos);
}

}  // namespace
