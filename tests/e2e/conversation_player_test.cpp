// The conversation through the pibo player on the virtual clock against pibo-server: voice mode
// with the wake word, a typed question and a hold-to-talk turn, as the event log shows them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "engine/json/Json.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "tests/support/PinnedDay.h"

using engine::Json;

namespace {

struct PlayerRun {
    ProcessResult proc;
    std::vector<Json> events;
    std::vector<Json> ofKind(const std::string& kind) const {
        std::vector<Json> out;
        for (auto& e : events)
            if (e.value("kind", "") == kind) out.push_back(e);
        return out;
    }
    std::vector<std::string> said() const {
        std::vector<std::string> v;
        for (auto& e : ofKind("say")) v.push_back(e.value("text", ""));
        return v;
    }
    // Index of the first event matching `pred` at or after `from`; events.size() when none.
    template <class P>
    size_t find(P pred, size_t from = 0) const {
        for (size_t i = from; i < events.size(); ++i)
            if (pred(events[i])) return i;
        return events.size();
    }
    size_t hostCall(const std::string& method, size_t from = 0) const {
        return find(
            [&](const Json& e) { return e.value("kind", "") == "host_call" && e.value("method", "") == method; }, from);
    }
    size_t http(const std::string& pathPart, size_t from = 0) const {
        return find(
            [&](const Json& e) {
                return e.value("kind", "") == "http" && e.value("url", "").find(pathPart) != std::string::npos;
            },
            from);
    }
    size_t say(size_t from = 0) const {
        return find([](const Json& e) { return e.value("kind", "") == "say"; }, from);
    }
};

class ConversationPlayerTest : public ::testing::Test {
protected:
    // With `backend` the player talks to that pibo-server, else to one of its own.
    PlayerRun play(const std::string& script, const std::string& backend = "") {
        const std::string scriptFile = dir.write("script.txt", script);
        PlayerRun r;
        std::vector<std::string> args = {PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00",
                                         "--script",       scriptFile,        "--events",     dir.file("events.jsonl"),
                                         "--data-dir",     dir.file("data")};
        if (!backend.empty()) args.insert(args.end(), {"--backend", backend});
        r.proc = runProcess(args, dir.path(), 90);
        std::istringstream lines(dir.read("events.jsonl"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) r.events.push_back(Json::parse(line));
        return r;
    }
    Scratch dir;
};

TEST_F(ConversationPlayerTest, TheWakeWordTurnEndToEnd) {
    // A question asked before Pibo has answered its name reaches no one, and the console says why.
    PlayerRun r =
        play("wait 3\ntoggle AwakeMgr/Button on\nwait 8\nwake\nspeak 太早了\nwait 6\nspeak 天为什么是蓝的\nwait 30\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.out + r.proc.err;
    EXPECT_NE(r.proc.out.find("nothing was heard; Pibo answers its name first: let the clock run (wait)"),
              std::string::npos)
        << r.proc.out;
    EXPECT_EQ(r.proc.out.find("heard: 太早了"), std::string::npos) << r.proc.out;
    const size_t on = r.hostCall("InitWakeUp");
    ASSERT_LT(on, r.events.size());
    // The announcement, then the greeting from the list with the reply frame.
    const size_t wake = r.find(
        [](const Json& e) { return e.value("kind", "") == "host_message" && e.value("method", "") == "WakeupResult"; });
    ASSERT_LT(wake, r.events.size());
    const size_t greeting = r.say(wake);
    ASSERT_LT(greeting, r.events.size());
    const std::vector<std::string> greetings = {"嗯嗯,我在呢", "找我有什么事吗", "嗯嗯,我在听呢", "嗯嗯,你说吧"};
    EXPECT_NE(std::find(greetings.begin(), greetings.end(), r.events[greeting]["text"]), greetings.end());
    EXPECT_TRUE(r.events[greeting]["frame"].get<bool>());
    // Greeting spoken: recogniser on, wake word off.
    const size_t recogn = r.hostCall("StartRecogn", greeting);
    ASSERT_LT(recogn, r.events.size());
    EXPECT_LT(r.hostCall("StopWakeUp", recogn), r.events.size());
    // The question streams through the Qianfan stand-in; pieces are said in order with the frame.
    const size_t runs = r.http("/v2/app/conversation/runs", recogn);
    ASSERT_LT(runs, r.events.size());
    std::vector<std::string> pieces;
    for (size_t i = r.say(runs); i < r.events.size(); i = r.say(i + 1)) {
        pieces.push_back(r.events[i]["text"]);
        EXPECT_TRUE(r.events[i]["spoken"].get<bool>());
        EXPECT_TRUE(r.events[i]["frame"].get<bool>());
        EXPECT_LT(r.find([](const Json& e) { return e.value("kind", "") == "voice"; }, i), r.events.size());
    }
    ASSERT_GE(pieces.size(), 2u);
    for (auto& p : pieces) EXPECT_EQ(p.find('*'), std::string::npos) << p;
    const size_t logged = r.http("/apinew/QuestionAisay", runs);
    ASSERT_LT(logged, r.events.size());
    // The follow-up needs no wake word.
    EXPECT_LT(r.hostCall("StartRecogn", r.say(runs)), r.events.size());
}

TEST_F(ConversationPlayerTest, ATypedQuestionThroughTheTextPanel) {
    // A fresh child is shown the novice guide over the panel: it is walked through and closed first.
    std::string nexts;
    for (int i = 0; i < 7; ++i) nexts += "press NoviceGuideMain.clickNext\n";
    PlayerRun r =
        play("wait 3\npress NoviceGuideMain.clickStart\n" + nexts +
             "press NoviceGuideMain.clickClose\nwait 2\n"
             "click MainCanvas/AIUI/ColumnDock/AIBG/Icons/Write\nwait 1\ntype MainCanvas/AIUI/AIWriteSpace/Input 你好\n"
             "click MainCanvas/AIUI/AIWriteSpace/Send\nwait 20\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.out + r.proc.err;
    const size_t runs = r.http("/v2/app/conversation/runs");
    ASSERT_LT(runs, r.events.size());
    const Json& req = r.events[runs];
    EXPECT_NE(req.dump().find("你好"), std::string::npos);
    // The shipped Qianfan app id is a credential: no request record carries it in the clear.
    for (const auto& e : r.events)
        if (e.value("kind", "") == "http")
            EXPECT_EQ(e.dump().find("5b7c2a14-9d3e-4f60-8a1b-2c3d4e5f6a7b"), std::string::npos) << e.dump();
    EXPECT_LT(r.say(runs), r.events.size());
    EXPECT_LT(r.http("/ttsapi", runs), r.events.size());
}

TEST_F(ConversationPlayerTest, AHoldToTalkTurnGoesThroughTuling) {
    // The release arms idle interaction again; its lines would cut the turn short on a loaded
    // machine, so the server answers each ask with "3_4", which ends the loop quietly.
    Scratch serverDir;
    ServerProcess server{PIBO_SERVER_PATH, serverDir.file("server.db")};
    const std::string url = server.url();
    httplib::Client c("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
    // Signed in today and past the guide: the sign-in's lines would cut the reply short too.
    Json account = {{"mobile", "13800000000"}, {"signedInToday", true}, {"guide", {{"main", "1"}}}};
    const std::string pinned = pibo::test::pinServerDay(c);
    ASSERT_TRUE(pinned.empty()) << pinned;
    auto acc = c.Post("/__admin/account", account.dump(), "application/json");
    ASSERT_TRUE(acc && acc->status == 200) << (acc ? acc->body : "no reply");
    for (int i = 0; i < 6; ++i) {
        Json q = {{"mobile", "13800000000"}, {"type", 3}, {"details", {{"condition", "3_4"}, {"text", "x"}}}};
        auto res = c.Post("/__admin/interact", q.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : "no reply");
    }
    PlayerRun r = play(
        "wait 3\npress AIUIManager.StartRecord\nspeak 你好Pibo\nwait 2\npress AIUIManager.EndRecord\nwait 20\n", url);
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.out + r.proc.err;
    const size_t chat = r.http("/speech/chat");
    ASSERT_LT(chat, r.events.size());
    const Json fields = r.events[chat]["fields"];
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1][0], "speech");
    const Json params = Json::parse(fields[0][1].get<std::string>());
    EXPECT_EQ(params["type"], 0);
    EXPECT_EQ(params["asr"], 2);
    const size_t said = r.say(chat);
    ASSERT_LT(said, r.events.size());
    EXPECT_LT(r.hostCall("deleteAudioFile", said), r.events.size()) << r.proc.out;
}

}  // namespace
