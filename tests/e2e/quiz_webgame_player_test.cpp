// The pibo player against pibo-server on the virtual clock: a child plays the mini-game Pibo
// offers, whose page asks in vain to close, is opened in the system's browser and is closed with
// the app's button; then the child taps a question star and answers it.
#include <chrono>
#include <filesystem>
#include <fstream>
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

class QuizWebGamePlayerTest : public ::testing::Test {
protected:
    Scratch serverDir, dir;
    ServerProcess server{PIBO_SERVER_PATH, serverDir.file("server.db")};

    Json admin(const std::string& route, const Json& body) {
        const std::string url = server.url();
        httplib::Client c("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
        auto res =
            body.is_null() ? c.Get("/__admin/" + route) : c.Post("/__admin/" + route, body.dump(), "application/json");
        EXPECT_TRUE(res && res->status == 200) << route << ": " << (res ? res->body : "no reply");
        return res ? Json::parse(res->body, nullptr, false) : Json();
    }
    std::vector<Json> events() {
        std::vector<Json> out;
        std::istringstream lines(dir.read("events.jsonl"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) out.push_back(Json::parse(line));
        return out;
    }
};

TEST_F(QuizWebGamePlayerTest, AChildAnswersAStarAndPlaysAMiniGameThatIsOpenedAndClosed) {
    admin("account", {{"mobile", "13800000000"}, {"pcoin", 20}, {"signedInToday", true}, {"guide", {{"main", "1"}}}});
    // The first idle ask offers the climbing game.
    admin("interact",
          {{"mobile", "13800000000"},
           {"type", 4},
           {"details", {{"condition", "4_2"}, {"text", "Pibo跳天梯"}, {"url", server.url() + "/minigames/climb/"}}}});

    // The system's browser: a stand-in that notes the address it was given.
    const std::string browser =
        dir.write("browser.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + dir.file("opened.txt") + "\n");
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    std::ifstream in(std::string(PIBO_SOURCE_DIR) + "/config/app.json");
    Json config = Json::parse(in);
    config["host"]["browser"] = browser;
    const std::string configFile = dir.write("app.json", config.dump(2));

    const std::string script = dir.write("script.txt", R"(wait 16
click PopupCanvas/WebGameInquiry/btn_yes
wait 2
webpage
webpage close
wait 1
webpage browser
click MainCanvas/WebGameUI/webgame/closebtn
wait 1
stars
tap MainCanvas/AIQuestMgr/QuestionContainer/1
wait 2
click PopupCanvas/AIQuestMgr/AIQ&A/yes
wait 3
webpage
)");
    ProcessResult proc = runProcess(
        {PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--script", script, "--config", configFile,
         "--events", dir.file("events.jsonl"), "--data-dir", dir.file("data"), "--backend", server.url()},
        dir.path(), 240);
    // The last `webpage` finds the page closed, so the script ends on that error.
    EXPECT_EQ(proc.exitCode, 1) << proc.err << proc.out;
    EXPECT_NE(proc.err.find("webpage: no web page is open"), std::string::npos) << proc.err;
    EXPECT_NE(proc.out.find("question stars:\n  MainCanvas/AIQuestMgr/QuestionContainer/1: 太阳从哪边升起?"),
              std::string::npos)
        << proc.out;
    EXPECT_NE(proc.out.find("web page " + server.url() + "/minigames/climb/ (Pibo跳天梯)"), std::string::npos)
        << proc.out;
    EXPECT_NE(proc.out.find("the web page asked to close: refused"), std::string::npos) << proc.out;

    std::vector<std::string> said, toasts, webview;
    for (auto& e : events()) {
        const std::string kind = e.value("kind", "");
        if (kind == "say") said.push_back(e.value("text", ""));
        if (kind == "toast") toasts.push_back(e.value("text", ""));
        if (kind == "webview") webview.push_back(e.value("what", ""));
    }
    // The star: its question read out, the right answer welcomed, Pibo's thanks.
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    EXPECT_TRUE(has(said, "太阳从哪边升起?")) << ::testing::PrintToString(said);
    EXPECT_TRUE(has(toasts, "答对啦，真棒!")) << ::testing::PrintToString(toasts);
    EXPECT_TRUE(has(said, "Pibo收到你的回复啦!"));
    Json answers = admin("requests?path=/apinew/QuestionSubmit", nullptr)["data"]["requests"];
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["fields"][0]["value"], "1");
    EXPECT_EQ(answers[0]["fields"][1]["value"], "A");

    // The game: offered aloud, paid with a coin, its page loaded, refused to close, then closed.
    EXPECT_TRUE(has(said, "玩Pibo跳天梯游戏吗？"));
    Json spent = admin("requests?path=/api/UpdatePcoin", nullptr)["data"]["requests"];
    ASSERT_EQ(spent.size(), 1u);
    EXPECT_EQ(spent[0]["fields"][1]["value"], "-1");
    const std::vector<std::string> lifecycle = {"load",        "show",          "anchor",   "finished",
                                                "close_asked", "cache_cleared", "destroyed"};
    std::vector<std::string> seen;
    for (auto& w : webview)
        if (std::find(lifecycle.begin(), lifecycle.end(), w) != lifecycle.end()) seen.push_back(w);
    // The page loads unseen and shows once the coin is paid; the refusal clears the cache while
    // the page asks, before its record of the asking.
    EXPECT_EQ(seen, (std::vector<std::string>{"load", "anchor", "finished", "show", "cache_cleared", "close_asked",
                                              "destroyed"}));
    // The browser runs on its own; give it a moment to note the address.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir.file("opened.txt")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(dir.read("opened.txt"), server.url() + "/minigames/climb/\n");
}

}  // namespace
