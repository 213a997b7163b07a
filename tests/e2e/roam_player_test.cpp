// The pibo player on the virtual clock against pibo-server: a child reads what coins are, buys an
// energy block, switches roaming on, walks and
// turns with the sticks until the roaming energy runs out, exchanges coins for energy and comes
// back from the challenge centre with its task finished.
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

// The base 1709568000 is midnight in UTC+8, which is 16:00 UTC on the day before, so adding 14 *
// 3600 seconds lands on 14:00 local time.
constexpr long long kTuesday1400 = 1709568000 + 14 * 3600;  // 2024-03-05 14:00 in UTC+8: no task guide then

// Each test gets its own server and directories. The server's initializer asks serverDir for the
// database path, so serverDir must stay declared before it; destruction runs the other way, and
// the server goes before the directory that holds its database.
class RoamPlayerTest : public ::testing::Test {
protected:
    // The server's database is kept apart from the player's script, event log and data.
    Scratch serverDir, dir;
    ServerProcess server{PIBO_SERVER_PATH, serverDir.file("server.db")};

    httplib::Client client() {
        const std::string url = server.url();
        return httplib::Client("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
    }
    // ASSERT_TRUE needs a void function and leaves only this helper, so after a failed request the
    // test is marked failed but its body runs on.
    void admin(const std::string& route, const Json& body) {
        auto res = client().Post("/__admin/" + route, body.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200) << route << ": " << (res ? res->body : "no reply");
    }
    // Without a reply this gives a default Json instead of parsing a null result.
    Json account() {
        auto res = client().Get("/__admin/account?mobile=13800000000");
        return res ? Json::parse(res->body)["data"] : Json();
    }
};

TEST_F(RoamPlayerTest, AChildRoamsExchangesCoinsAndFinishesATask) {
    // The state is seeded before the player starts. The server's clock stands still at 14:00, the
    // same hour the player is given by --local-time.
    admin("clock", {{"time", kTuesday1400}, {"frozen", true}});
    admin("daykind", {{"kind", "auto"}});
    // The ep of 0.2 is small enough for the short stick moves to use up, and 40 coins cover both
    // the block and the exchange.
    admin("account", {{"mobile", "13800000000"},
                      {"pcoin", 40},
                      {"power", 3},
                      {"ep", 0.2},
                      {"mp", 100},
                      {"hp", 100},
                      {"signedInToday", true},
                      {"guide", {{"main", "1"}}}});
    // The order matters: roaming has to drain the energy before the exchange is reached. The panel
    // shows 10 coins for 10 EP, and one press of IncreaBtn makes it 20, the amount checked below.
    const std::string script = dir.write("script.txt",
                                         "help\n"
                                         "wait 3\n"
                                         "click MainCanvas/HUD/PcoinCtrl/View/frame   # what coins are\n"
                                         "click PopupCanvas/PCoinTint/close\n"
                                         "click MainCanvas/BuyEnergonBtn\n"
                                         "type PopupCanvas/BuyEnergonView/content/InputField 1\n"
                                         "click PopupCanvas/BuyEnergonView/content/buyBtn\n"
                                         "wait 1\n"
                                         "click PopupCanvas/BuyEnergonView/content/closeBtn\n"
                                         "toggle MainCanvas/RoamToggle on\n"
                                         "stick left 0 1 3      # forward\n"
                                         "stick right 0.5 0 1   # turn\n"
                                         "wait 2                # the energy runs out\n"
                                         "click CharacterPrefab/Canvas/EPDepletingView/Btn\n"
                                         "click CharacterPrefab/Canvas/ExchangeEPPanel/IncreaBtn\n"
                                         "click CharacterPrefab/Canvas/ExchangeEPPanel/ExchangeBtn\n"
                                         "wait 1\n"
                                         "click CharacterPrefab/Canvas/ExchangeEPPanel/PromptView/OkBtn\n"
                                         "click CharacterPrefab/Canvas/ExchangeEPPanel/ReturnBtn\n"
                                         "visit ChallengeCenter\n"
                                         "wait 14\n");
    ProcessResult proc =
        runProcess({PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--script", script, "--events",
                    dir.file("events.jsonl"), "--data-dir", dir.file("data"), "--backend", server.url()},
                   dir.path(), 120);
    // Everything below reads what the finished run left behind, so a failed run stops here.
    ASSERT_EQ(proc.exitCode, 0) << proc.err << proc.out.substr(0, 3000);

    std::vector<Json> events;
    std::istringstream lines(dir.read("events.jsonl"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) events.push_back(Json::parse(line));
    // Finds a form field in either layout: an object such as {"ep": "0"}, or an array whose items
    // are ["ep", "0"] or {"name": "ep", "value": "0"}. A missing field gives an empty string.
    auto fieldOf = [](const Json& e, const std::string& name) {
        const Json& f = e["fields"];
        if (f.is_object() && f.contains(name)) return f[name].get<std::string>();
        if (f.is_array())
            for (auto& p : f)
                if (p.is_array() && p.size() == 2 && p[0] == name)
                    return p[1].get<std::string>();
                else if (p.is_object() && p.value("name", "") == name)
                    return p.value("value", "");
        return std::string();
    };
    // These keep the order of the log, which the checks by index rely on.
    std::vector<std::string> epWrites, coinChanges, texts;
    for (auto& e : events) {
        const std::string kind = e.value("kind", "");
        const std::string url = e.value("url", "");
        // Updates that carry no ep, or an ep of "-1", are passed over, so the first two entries
        // are the drain and the exchange.
        if (kind == "http" && url.find("/api/UpdateAttr") != std::string::npos)
            if (auto ep = fieldOf(e, "ep"); !ep.empty() && ep != "-1") epWrites.push_back(ep);
        if (kind == "http" && url.find("/api/UpdatePcoin") != std::string::npos)
            coinChanges.push_back(fieldOf(e, "pcoin"));
        if (kind == "text") texts.push_back(e.value("text", ""));
    }
    // Guards the two index reads that follow; further writes are allowed.
    ASSERT_GE(epWrites.size(), 2u) << dir.read("events.jsonl").substr(0, 4000);
    EXPECT_EQ(epWrites[0], "0") << "0.2 drained to nothing";
    EXPECT_EQ(epWrites[1], "20") << "20 coins bought 20 points";
    // The list must match exactly, in order. The 10 coins for the block are not among these
    // requests and show only in the final balance.
    EXPECT_EQ(coinChanges, (std::vector<std::string>{"-20", "5"}));
    // Matches a whole text, wherever it comes in the log.
    auto shown = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(shown("兑换成功！"));
    EXPECT_TRUE(shown("恭喜你完成了[挑战中心]任务，获取了5P币!"));
    EXPECT_TRUE(shown("10 P币兑换 10 EP"));
    // Asked of the server, so this checks the stored balance and not just what the player logged.
    EXPECT_EQ(account()["pcoin"], 15) << "40, one block for 10, 20 exchanged, 5 earned";
    EXPECT_EQ(account()["power"], 4) << "the seeded three and the one bought";

    // What a person sees on the console.
    EXPECT_NE(proc.out.find("stick left|right X Y SECONDS"), std::string::npos);
    EXPECT_NE(proc.out.find("holding CharacterPrefab/Canvas/Sticks/LeftController"), std::string::npos);
    EXPECT_NE(proc.out.find("back from ChallengeCenter"), std::string::npos);
}

}  // namespace
