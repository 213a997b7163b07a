// The pibo player living through part of a day on the virtual clock against pibo-server: the
// day schedule's line and ten minutes of idle interaction at its rhythm, in the event log and on
// the console.
#include <map>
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

constexpr long long kTuesday1140 = 1709568000 + 11 * 3600 + 40 * 60;  // 2024-03-05 11:40 in UTC+8

class RoutinePlayerTest : public ::testing::Test {
protected:
    Scratch serverDir, dir;
    ServerProcess server{PIBO_SERVER_PATH, serverDir.file("server.db")};

    void admin(const std::string& route, const Json& body) {
        const std::string url = server.url();
        const auto colon = url.rfind(':');
        httplib::Client c("127.0.0.1", std::stoi(url.substr(colon + 1)));
        auto res = c.Post("/__admin/" + route, body.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << route << ": " << (res ? res->body : "no reply");
    }
};

TEST_F(RoutinePlayerTest, TenMinutesOfADayWithItsLineAndIdleInteractionsAtTheirRhythm) {
    admin("clock", {{"time", kTuesday1140}, {"frozen", true}});
    admin("daykind", {{"kind", "auto"}});
    // Signed in today and guided before: the day starts at once and idle interaction is armed.
    // No coin for a web game and today's questionnaire done: nothing waits for the child's answer.
    admin("account", {{"mobile", "13800000000"},
                      {"level", 3},
                      {"pcoin", 0},
                      {"signedInToday", true},
                      {"questionnaireToday", true},
                      {"guide", {{"main", "1"}}}});
    // The backend's own round, queued without the story, whose question would wait for the child
    // too: lines and the magic show.
    const char* queuedLines[] = {"你今天学到了什么新东西吗?", "我们一起数星星吧", "你最喜欢什么颜色呀?"};
    const std::vector<std::string> round = {"3_1", "3_2", "0_1", "5", "3_3"};
    for (int i = 0; i < 70; ++i) {
        const std::string c = round[size_t(i) % round.size()];
        Json details = {{"condition", c == "5" ? "5_1" : c}};
        if (c != "5") details["text"] = queuedLines[i % 3];
        admin("interact", {{"mobile", "13800000000"}, {"type", c == "5" ? 5 : c[0] - '0'}, {"details", details}});
    }
    const std::string script = dir.write("script.txt", "wait 600\n");
    ProcessResult proc =
        runProcess({PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--script", script, "--events",
                    dir.file("events.jsonl"), "--data-dir", dir.file("data"), "--backend", server.url()},
                   dir.path(), 240);
    ASSERT_EQ(proc.exitCode, 0) << proc.err;

    std::vector<Json> events;
    std::istringstream lines(dir.read("events.jsonl"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) events.push_back(Json::parse(line));

    // The day: the 11:30 school-day line with its clip, typed out, and a task guide would follow.
    bool dayClip = false, dayLine = false, doNext = false;
    std::vector<double> requests, lines_, showEnds;
    std::map<std::string, int> saidTexts;
    for (auto& e : events) {
        const std::string kind = e.value("kind", "");
        if (kind == "voice" && e.value("clip", "").rfind("day_school_1130_1230_", 0) == 0) dayClip = true;
        if (kind == "text" && e.value("path", "") == "CharacterPrefab/Canvas/DayTxtBox/text" &&
            (e.value("text", "") == "午饭时间到啦！吃完饭我们一起去探索吧~" ||
             e.value("text", "") == "中午好！吃饱了饭，要不要陪Pibo转一转？"))
            dayLine = true;
        if (kind == "log") {
            const std::string l = e.value("line", "");
            doNext |= l.find("OneDayMgr doNext>>> a task guide follows") != std::string::npos;
        }
        if (kind == "http" && e.value("url", "").find("/apinew/WaitInteract") != std::string::npos)
            requests.push_back(e.value("t", 0.0));
        if (kind == "active" && e.value("path", "") == "MainCanvas/statedisplay" && !e.value("active", true))
            showEnds.push_back(e.value("t", 0.0));
        // A line counts from its asking, its synthesis request: the timer is armed again then,
        // while its clip (the `say`) starts only when the reply is in.
        if (kind == "http" && (e.value("url", "").find("/speech/v2/tts") != std::string::npos ||
                               e.value("url", "").find("/ttsapi") != std::string::npos))
            lines_.push_back(e.value("t", 0.0));
        if (kind == "say") ++saidTexts[e.value("text", "")];
    }
    EXPECT_TRUE(dayClip);
    EXPECT_TRUE(dayLine);
    EXPECT_TRUE(doNext);

    // Ten minutes of idle interaction: a request every 7 to 9 s after an activity that is not in
    // the app yet or after the end of a magic show, 10 to 12 s after a line was asked for.
    ASSERT_GE(requests.size(), 45u);
    EXPECT_GE(requests.back(), 600 - 12.5);  // the last gap is at most 12 s
    int afterLine = 0, afterActivity = 0, afterShow = 0;
    for (size_t i = 1; i < requests.size(); ++i) {
        double lineAt = -1, showEnd = -1;
        for (double l : lines_)
            if (l >= requests[i - 1] && l < requests[i]) lineAt = l;
        for (double e : showEnds)
            if (e >= requests[i - 1] && e < requests[i]) showEnd = e;
        if (showEnd >= 0) {
            ++afterShow;
            EXPECT_GE(requests[i] - showEnd, 7 - 0.05) << i;
            EXPECT_LE(requests[i] - showEnd, 9 + 0.2) << i;
        } else if (lineAt >= 0) {
            ++afterLine;
            EXPECT_GE(requests[i] - lineAt, 10 - 0.05) << i;
            EXPECT_LE(requests[i] - lineAt, 12 + 0.1) << i;
        } else {
            ++afterActivity;
            EXPECT_GE(requests[i] - requests[i - 1], 7 - 0.05) << i;
            EXPECT_LE(requests[i] - requests[i - 1], 9 + 0.2) << i;
        }
    }
    EXPECT_GE(afterLine, 10);
    EXPECT_GE(afterShow, 3) << "magic shows come in the round";
    EXPECT_EQ(afterActivity, 0) << "every ask follows a line or a show";
    EXPECT_GE(saidTexts.size(), 3u);

    // A person follows it on the console: the typed-out line is told once, whole.
    int told = 0, partial = 0;
    std::istringstream out(proc.out);
    for (std::string l; std::getline(out, l);) {
        for (const char* full : {"午饭时间到啦！吃完饭我们一起去探索吧~", "中午好！吃饱了饭，要不要陪Pibo转一转？"}) {
            const std::string whole = std::string("screen shows: ") + full;
            if (l.size() >= whole.size() && l.compare(l.size() - whole.size(), whole.size(), whole) == 0)
                ++told;
            else if (l.find(std::string("screen shows: ") + std::string(full).substr(0, 3)) != std::string::npos)
                ++partial;
        }
    }
    EXPECT_EQ(told, 1) << proc.out.substr(0, 4000);
    EXPECT_EQ(partial, 0);
    EXPECT_NE(proc.out.find("Pibo says: "), std::string::npos);
    EXPECT_NE(proc.out.find("plays day_school_1130_1230_"), std::string::npos);
}

}  // namespace
