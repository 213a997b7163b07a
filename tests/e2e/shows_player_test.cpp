// The pibo player with pibo-server on the virtual clock: idle interaction offers the ball game,
// the child pays, catches two balls with taps and loses when the time is up; then Pibo does a
// magic show by itself. Checked in the event log, on the server and on the console.
#include <cstdio>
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

class ShowsPlayerTest : public ::testing::Test {
protected:
    Scratch serverDir, dir;
    ServerProcess server{PIBO_SERVER_PATH, serverDir.file("server.db")};

    httplib::Client client() {
        const std::string url = server.url();
        return httplib::Client("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
    }
    void admin(const std::string& route, const Json& body) {
        auto res = client().Post("/__admin/" + route, body.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << route << ": " << (res ? res->body : "no reply");
    }
    Json get(const std::string& route) {
        auto res = client().Get("/__admin/" + route);
        EXPECT_TRUE(res && res->status == 200);
        return res ? Json::parse(res->body)["data"] : Json();
    }
};

TEST_F(ShowsPlayerTest, ABallGameWithTwoCatchesThenAMagicShow) {
    admin("account",
          {{"mobile", "13800000000"}, {"level", 2}, {"pcoin", 5}, {"signedInToday", true}, {"guide", {{"main", "1"}}}});
    // What idle interaction is to bring: first the ball game, after it a magic show, then quiet.
    // The offer comes 7 to 9 s after the start-up greeting; each tap falls about 0.75 s into a ball's flight.
    const std::string script = dir.write("script.txt",
                                         "wait 1\n"
                                         "interact 4 4_1\n"
                                         "interact 5\n"
                                         "interact 3 3_4\n"
                                         "wait 17\n"
                                         "click PopupCanvas/PlayBallInquiryUI/btn_yes\n"
                                         "wait 1.7\n"
                                         "where field:ReceiveBallGame.curBall\n"
                                         "tap field:ReceiveBallGame.curBall\n"
                                         "wait 3.4\n"
                                         "tap field:ReceiveBallGame.curBall\n"
                                         "wait 100\n"
                                         "click PopupCanvas/PlayBallEndUI/btn_yes\n"
                                         "wait 16\n");
    ProcessResult proc =
        runProcess({PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--script", script, "--events",
                    dir.file("events.jsonl"), "--data-dir", dir.file("data"), "--backend", server.url()},
                   dir.path(), 240);
    ASSERT_EQ(proc.exitCode, 0) << proc.err << "\n"
                                << proc.out.substr(proc.out.size() > 4000 ? proc.out.size() - 4000 : 0);

    std::vector<Json> events;
    std::istringstream lines(dir.read("events.jsonl"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) events.push_back(Json::parse(line));
    std::vector<std::string> scores, said;
    double showOn = -1, showOff = -1;
    int birdsSound = 0;
    for (auto& e : events) {
        const std::string kind = e.value("kind", "");
        if (kind == "text" && e.value("path", "") == "MainCanvas/playball/score") scores.push_back(e.value("text", ""));
        if (kind == "say") said.push_back(e.value("text", ""));
        if (kind == "text" && e.value("text", "") == "魔术表演中") showOn = e.value("t", 0.0);
        if (kind == "active" && e.value("path", "") == "MainCanvas/statedisplay" && !e.value("active", true) &&
            showOn >= 0)
            showOff = e.value("t", 0.0);
        if (kind == "voice" && e.value("clip", "") == "sfx_27" && showOn >= 0) ++birdsSound;
    }
    auto saidLine = [&](const std::string& l) { return std::find(said.begin(), said.end(), l) != said.end(); };
    // The game: offered, paid, two catches, lost at the time-out, reported.
    EXPECT_TRUE(saidLine("你是在等我跟你玩游戏吗？"));
    EXPECT_EQ(scores, (std::vector<std::string>{"接住1次", "接住2次"}));
    EXPECT_TRUE(saidLine("真棒！") || saidLine("非常好！"));
    EXPECT_TRUE(saidLine("很遗憾，你输了，下次继续努力~"));
    EXPECT_EQ(get("account?mobile=13800000000")["pcoin"], 4);
    Json reports = get("requests?path=/apinew/RecordGame")["requests"];
    ASSERT_EQ(reports.size(), 1u);
    bool score2 = false;
    for (auto& f : reports[0]["fields"]) score2 |= f["name"] == "data" && f["value"] == "score=2";
    EXPECT_TRUE(score2) << reports.dump();
    // The magic show of level 2: the birds, 4.83 s long.
    ASSERT_GE(showOn, 0);
    EXPECT_TRUE(saidLine("别眨眼看清楚哦"));
    EXPECT_EQ(birdsSound, 1);
    EXPECT_NEAR(showOff - showOn, 4.83, 0.1);
    // A person follows it on the console, and sees where the ball flies.
    EXPECT_NE(proc.out.find("> the backend brings interaction 4 (4_1) at Pibo's next idle ask"), std::string::npos);
    const size_t where = proc.out.find("> field:ReceiveBallGame.curBall at ");
    ASSERT_NE(where, std::string::npos) << proc.out.substr(0, 3000);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(proc.out.c_str() + where + 35, "%f %f %f %f", &x0, &y0, &x1, &y1), 4);
    EXPECT_GT(x1 - x0, 50) << "a ball big enough for a finger";
    EXPECT_NEAR(x1 - x0, y1 - y0, 1);
    EXPECT_NE(proc.out.find("tapping BallContainer/Ball1"), std::string::npos);
    EXPECT_NE(proc.out.find("screen shows: 接住2次"), std::string::npos) << proc.out.substr(0, 3000);
    EXPECT_NE(proc.out.find("screen shows: 魔术表演中"), std::string::npos);
}

}  // namespace
