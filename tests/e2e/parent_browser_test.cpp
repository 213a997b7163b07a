// The parent's page in Debian's chromium, driven by playwright-core, after the player has lived a
// scripted day against pibo-server: the parent sets a password, reads the day, sets a limit, sees
// the app reach it, downloads the data and deletes it.
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/json/Json.h"
#include "support/Process.h"
#include "support/Scratch.h"

using engine::Json;

namespace {

// Runs the server, the player and a node script that drives the browser as separate processes, and
// checks what each leaves behind. The fixture sets up the server over its admin routes, play()
// turns a script into a list of logged events, and browser() runs one phase of the page script.
// The order matters: the first play yields the texts the read phase is given, and the second play
// must meet the limit before the finish phase runs.
constexpr long long kTuesday14 = 1709568000 + 14 * 3600;  // 2024-03-05 14:00 in UTC+8
// Compared for equality with the text of a `say` event, so it has to match the player's line to
// the character.
const char* kGoodNight = "今天我们玩得真开心，Pibo要去睡觉啦，明天再来找我玩吧，晚安！";
const std::string kBrowserDir = std::string(PIBO_SOURCE_DIR) + "/tests/e2e/browser";

// The program of that name on PATH, or empty.
std::string onPath(const std::string& name) {
    // Directories are tried in PATH order and the first hit wins; an unset PATH falls back to
    // /usr/bin.
    std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && std::filesystem::exists(d + "/" + name)) return d + "/" + name;
    return "";
}

std::string chromium() {
    // The variable wins over the search and is returned unchecked, so a wrong path shows up only
    // when the browser is started.
    if (const char* c = std::getenv("CHROMIUM")) return c;
    std::string found = onPath("chromium");
    return found.empty() ? onPath("chromium-browser") : found;
}

class ParentBrowserTest : public ::testing::Test {
protected:
    Scratch serverDir, dir;
    // Declared after serverDir because its initialiser uses that directory; in reverse order, the
    // server also goes before its database folder does.
    ServerProcess server{PIBO_SERVER_PATH, serverDir.file("server.db")};

    void admin(const std::string& route, const Json& body) {
        const auto colon = server.url().rfind(':');
        httplib::Client c("127.0.0.1", std::stoi(server.url().substr(colon + 1)));
        auto res = c.Post("/__admin/" + route, body.dump(), "application/json");
        // A failed ASSERT leaves only this helper, so the test is marked failed but goes on after
        // the call.
        ASSERT_TRUE(res && res->status == 200) << route << ": " << (res ? res->body : "no reply");
    }
    std::vector<Json> play(const std::string& script) {
        // Both plays log to the same file, so the old one goes first. The data directory stays,
        // and the second play starts from what the first one left.
        std::remove(dir.file("events.jsonl").c_str());
        ProcessResult proc = runProcess(
            {PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--script", dir.write("script.txt", script),
             "--events", dir.file("events.jsonl"), "--data-dir", dir.file("data"), "--backend", server.url()},
            dir.path(), 240);
        EXPECT_EQ(proc.exitCode, 0) << proc.err;
        std::vector<Json> events;
        std::istringstream lines(dir.read("events.jsonl"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) events.push_back(Json::parse(line));
        return events;
    }
    ProcessResult browser(const std::string& phase) {
        return runProcess({onPath("node"), kBrowserDir + "/parent_page.mjs", phase}, dir.path(), 120);
    }
};

}  // namespace

TEST_F(ParentBrowserTest, AParentReadsTheDaySetsALimitDownloadsAndDeletes) {
    const std::string browserExe = chromium();
    if (browserExe.empty() || onPath("node").empty() ||
        !std::filesystem::exists(kBrowserDir + "/node_modules/playwright-core"))
        GTEST_SKIP() << "chromium, node or playwright-core is missing: scripts/install-deps installs both";

    // The server's clock stands still at 14:00, the hour the player is started with, so the whole
    // day falls on one date.
    admin("clock", {{"time", kTuesday14}, {"frozen", true}});
    admin("daykind", {{"kind", "1"}});
    // The account must not be signed in yet, as the script below does that itself.
    admin("account", {{"mobile", "13800000000"}, {"signedInToday", false}, {"guide", {{"main", "1"}}}});
    // The day: a sign-in with a happy face, a question to Spark, a typed question answered by the
    // streaming chat, a feeding and the exercise.
    std::vector<Json> day = play(
        "wait 6\npress SignInCtrl.onBqClick 4\nwait 8\n"
        "press XFYunManager.SetTtsActive\ntype MainCanvas/SparkPanel/Input 恐龙吃什么\npress "
        "XFYunManager.StartChat\nwait 6\n"
        "click MainCanvas/AIUI/ColumnDock/AIBG/Icons/Write\nwait 1\ntype MainCanvas/AIUI/AIWriteSpace/Input 你好\n"
        "click MainCanvas/AIUI/AIWriteSpace/Send\nwait 20\n"
        "click MainCanvas/AIUI/ColumnDock/AIBG/Icons/Write\nwait 1\n"
        "click MainCanvas/HUD/EnergonCtrl/View\nwait 6\npress EnergonCtrl.onIconClick\nwait 10\n"
        "activity exercise\nwait 110\n");
    std::vector<std::string> logged;
    for (auto& e : day)
        if (e.value("kind", "") == "http" && e.value("url", "").ends_with("/apinew/QuestionAisay"))
            for (auto& f : e["fields"])
                if (f[0] == "content") logged.push_back(f[1]);
    ASSERT_GE(logged.size(), 2u) << "the question and the answer are logged";
    ASSERT_EQ(logged.front(), "恐龙吃什么");
    // The last text logged that day, which need not be the reply to the first question.
    const std::string answer = logged.back();

    setenv("PIBO_URL", server.url().c_str(), 1);
    setenv("PIBO_MOBILE", "13800000000", 1);
    setenv("PIBO_CHILD_PASSWORD", "pibo1234", 1);
    // Two lines, the question and then the answer, for the page script to look for.
    setenv("PIBO_EXPECT", ("恐龙吃什么\n" + answer).c_str(), 1);
    // Each phase is a process of its own, so anything kept from `read` to `finish` has to go
    // through a file.
    setenv("PIBO_STATE", dir.file("browser-state.json").c_str(), 1);
    setenv("CHROMIUM", browserExe.c_str(), 1);
    const char* screens = std::getenv("PIBO_SCREENS_DIR");
    setenv("PIBO_SCREENSHOT", screens ? (std::string(screens) + "/parent.png").c_str() : dir.file("parent.png").c_str(),
           1);

    // Later steps build on what this phase does in the page, so a failure ends the test here.
    ProcessResult read = browser("read");
    ASSERT_EQ(read.exitCode, 0) << read.out << read.err;

    // Two minutes later the app starts again: the limit of one minute is used up.
    admin("clock", {{"time", kTuesday14 + 120}, {"frozen", true}});
    bool goodNight = false;
    // One matching event anywhere in the run is enough, since the flag is never reset.
    for (auto& e : play("wait 12\n")) goodNight |= e.value("kind", "") == "say" && e.value("text", "") == kGoodNight;
    EXPECT_TRUE(goodNight);

    ProcessResult finish = browser("finish");
    EXPECT_EQ(finish.exitCode, 0) << finish.out << finish.err;
}
