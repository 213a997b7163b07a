// The pibo player asks for the exercise and a story as a person at the console would, against
// pibo-server on the virtual clock: the exercise runs its 100 seconds to its music, the story is
// asked for, answered, downloaded and played to its end.
#include <cmath>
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

class ActivitiesPlayerTest : public ::testing::Test {
protected:
    Scratch serverDir, dir;
    ServerProcess server{PIBO_SERVER_PATH, serverDir.file("server.db")};

    void admin(const std::string& route, const Json& body) {
        const std::string url = server.url();
        httplib::Client c("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
        auto res = c.Post("/__admin/" + route, body.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << route << ": " << (res ? res->body : "no reply");
    }
};

TEST_F(ActivitiesPlayerTest, APersonStartsTheExerciseAndAStoryFromTheConsole) {
    admin("account", {{"mobile", "13800000000"}, {"level", 3}, {"signedInToday", true}, {"guide", {{"main", "1"}}}});
    // The idle loop's own requests fail, so only what the person asks for happens.
    admin("fault", {{"path", "/apinew/WaitInteract"}, {"kind", "http500"}, {"count", 100}});
    const std::string script = dir.write("script.txt",
                                         "wait 6\n"  // the growth summary, with the level, is in
                                         "activity exercise\n"
                                         "wait 110\n"  // a level-3 exercise ends at most 108.1 s in
                                         "activity story\n"
                                         "wait 1\n"
                                         "click PopupCanvas/StoryInquiryView/btn_yes\n"
                                         "wait 60\n");
    ProcessResult proc =
        runProcess({PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--script", script, "--events",
                    dir.file("events.jsonl"), "--data-dir", dir.file("data"), "--backend", server.url()},
                   dir.path(), 240);
    ASSERT_EQ(proc.exitCode, 0) << proc.err << proc.out.substr(0, 3000);

    std::vector<Json> events;
    std::istringstream lines(dir.read("events.jsonl"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) events.push_back(Json::parse(line));
    double musicAt = -1, doneAt = -1, storyAt = -1, storyLength = 0, storyEnd = -1, status = -1;
    int startLines = 0, cheers = 0;
    bool bodyMotion = false;
    for (auto& e : events) {
        const std::string kind = e.value("kind", "");
        const double t = e.value("t", 0.0);
        if (kind == "voice" && e.value("source", "") == "MusicManeger/TakeExerciseMusic" &&
            e.value("clip", "").rfind("exercise_", 0) == 0 && musicAt < 0)
            musicAt = t;
        if (kind == "voice" && e.value("source", "") == "MusicManeger/StoryMusic") {
            storyAt = t;
            storyLength = e.value("length", 0.0);
        }
        if (kind == "text" && e.value("path", "") == "MainCanvas/ActivityUI/statedisplay/Text" &&
            e.value("text", "") == "锻炼中")
            status = t;
        if (kind == "motion" && e.value("path", "").rfind("player1-5/P4/P4body", 0) == 0) bodyMotion = true;
        if (kind == "say") {
            const std::string text = e.value("text", "");
            if (text == "我锻炼,我健康,我快乐。" || text == "现在是运动时间，一起来做运动哦~") ++startLines;
            if (text == "动起来，动起来~" || text == "运动健康，快乐成长" || text == "加强运动，增强体质" ||
                text == "坚持锻炼，身体健康" || text == "一二三四五六七八，二二三四五六七八")
                ++cheers;
        }
        if (kind == "log") {
            const std::string l = e.value("line", "");
            if (l == "TakeExerciseCtrl>>>锻炼完成") doneAt = t;
            if (l.rfind("ListenStoryCtrl>>> the story has ended", 0) == 0) storyEnd = t;
        }
    }
    // The exercise: its music, the label, a start line and cheers, 100 s or a little more.
    ASSERT_GE(musicAt, 3);
    EXPECT_GE(status, musicAt);
    EXPECT_TRUE(bodyMotion);
    EXPECT_EQ(startLines, 1);
    EXPECT_GE(cheers, 8);
    ASSERT_GT(doneAt, 0) << proc.out.substr(proc.out.size() > 6000 ? proc.out.size() - 6000 : 0);
    EXPECT_GE(doneAt - musicAt, 100);
    EXPECT_LT(doneAt - musicAt, 100 + 8.1);
    // The story: downloaded after the answer, played on its source, closed at its end.
    ASSERT_GT(storyAt, doneAt) << proc.out.substr(0, 3000);
    EXPECT_GT(storyLength, 1);
    ASSERT_GT(storyEnd, storyAt);
    // The desktop host measures the story's length in whole seconds.
    EXPECT_NEAR(storyEnd - storyAt, std::round(storyLength), 1.05);
    // A person follows it on the console.
    EXPECT_NE(proc.out.find("asking the backend for exercise (1_1)"), std::string::npos);
    EXPECT_NE(proc.out.find("plays exercise_"), std::string::npos);
    EXPECT_NE(proc.out.find("on MusicManeger/StoryMusic"), std::string::npos) << proc.out.substr(0, 3000);
}

}  // namespace
