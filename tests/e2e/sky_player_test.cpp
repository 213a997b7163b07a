// The pibo player run by script against pibo-server: the child changes the sky with the switcher's
// controls and sees the experience period's countdown and its detail panel.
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

// A fresh fixture per test means each one starts with its own scratch directory, database and
// server process, so the sky saved by one test can't reach the next.
class SkyPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { server = std::make_unique<ServerProcess>(PIBO_SERVER_PATH, dir.file("server.db")); }

    // The demo child's state on the server, with the server's clock standing still.
    void seed(Json state) {
        const std::string url = server->url();
        httplib::Client c(url);
        auto clock = c.Post("/__admin/clock", Json{{"time", 1766534400}, {"frozen", true}}.dump(), "application/json");
        ASSERT_TRUE(clock && clock->status == 200);
        // The number is set here over whatever the test passed, so each seed in these tests
        // describes the same account.
        state["mobile"] = "13800000000";
        auto res = c.Post("/__admin/account", state.dump(), "application/json");
        // A failed ASSERT leaves just this function, which is why it returns void; the calling
        // test still runs on to its own checks.
        ASSERT_TRUE(res && res->status == 200) << (res ? res->body : std::string("no reply"));
    }
    // Script, event log and data directory keep the same names from call to call. A second play in
    // one test therefore starts with the settings the first one saved, which the restart check
    // relies on.
    std::vector<Json> play(const std::string& script, std::string& out, const char* localTime = "14:00") {
        const std::string file = dir.write("script.txt", script);
        ProcessResult p =
            runProcess({PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", localTime, "--script", file, "--events",
                        dir.file("events.jsonl"), "--data-dir", dir.file("data"), "--backend", server->url()},
                       dir.path(), 60);
        // EXPECT rather than ASSERT, because a function that returns a value can't use the fatal
        // form. A non-zero exit is recorded and the events are still parsed.
        EXPECT_EQ(p.exitCode, 0) << p.err;
        out = p.out;
        std::vector<Json> events;
        std::istringstream lines(dir.read("events.jsonl"));
        // The log holds one JSON document per line; blank lines are skipped because parsing an
        // empty string would fail.
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) events.push_back(Json::parse(line));
        return events;
    }
    static std::vector<Json> ofKind(const std::vector<Json>& events, const std::string& kind) {
        std::vector<Json> r;
        // The default "" lets an event without a kind pass by unmatched.
        for (auto& e : events)
            if (e.value("kind", "") == kind) r.push_back(e);
        return r;
    }

    // Declared before the server, so it is destroyed after it: the process has ended before the
    // directory with its database goes.
    Scratch dir;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(SkyPlayerTest, TheChildPicksASkyWithTheSwitcherAndItComesBackAtTheNextStart) {
    seed({{"level", 2}, {"signedInToday", true}, {"expTime", 0}});
    std::string out;
    auto events = play(
        "wait 5\n"
        "click MainCanvas/SwitchBGBtn\n"
        "wait 1.5\n"
        "press SwitchBGMgr.SwitchBG 7\n"
        "wait 0.5\n"
        "press SwitchBGMgr.UpdateBG\n"
        "wait 1\n",
        out);
    std::vector<std::string> skies;
    // The skies are collected in log order, so front() is the one shown at start-up and back() the
    // one left at the end.
    for (auto& e : ofKind(events, "sky")) skies.push_back(e["material"]);
    ASSERT_FALSE(skies.empty());
    EXPECT_EQ(skies.front(), "Materials/SwitchBG/0") << "nothing saved yet";
    EXPECT_EQ(skies.back(), "Materials/SwitchBG/7");
    // Stays null when no such setting was written, and null is not equal to 7, so a missing save
    // fails too. With several writes the last one counts.
    Json saved;
    for (auto& s : ofKind(events, "setting"))
        if (s["key"] == "SkyBoxMaterial") saved = s["value"];
    EXPECT_EQ(saved, Json(7));
    EXPECT_NE(out.find("the sky is now Materials/SwitchBG/7"), std::string::npos) << out;

    // The same data directory: the next start shows the kept sky.
    events = play("wait 5\n", out);
    // Without this the 7 from the first run would still be at the back and the check below would
    // pass on old data.
    skies.clear();
    for (auto& e : ofKind(events, "sky")) skies.push_back(e["material"]);
    ASSERT_FALSE(skies.empty());
    EXPECT_EQ(skies.back(), "Materials/SwitchBG/7");
}

// The time-of-day sky follows the device's clock, which --local-time pins.
TEST_F(SkyPlayerTest, TheTimeOfDaySkyFollowsTheDevicesClock) {
    seed({{"level", 4}, {"signedInToday", true}, {"expTime", 0}});
    // The times sit on the edges: 11:59 is the last minute of type 0, and one minute later, at
    // 12:00, type 1 begins. The three runs share a data directory, so each starts from the choice
    // the run before it left.
    for (auto [at, sky] :
         {std::pair{"11:59", "Materials/SwitchBG/type/0"}, std::pair{"12:00", "Materials/SwitchBG/type/1"},
          std::pair{"18:00", "Materials/SwitchBG/type/2"}}) {
        SCOPED_TRACE(at);
        std::string out;
        auto events =
            play("wait 5\nclick MainCanvas/SwitchBGBtn\nwait 1.5\npress SwitchBGMgr.SwitchBG 5\nwait 0.5\n", out, at);
        std::vector<std::string> skies;
        for (auto& e : ofKind(events, "sky")) skies.push_back(e["material"]);
        ASSERT_FALSE(skies.empty()) << out;
        EXPECT_EQ(skies.back(), sky);
    }
}

TEST_F(SkyPlayerTest, TheChildSeesTheCountdownAndOpensItsDetailPanel) {
    // Taken as seconds, 90061 is 86400 + 3600 + 60 + 1: one day, one hour, one minute and one
    // second. If the day were not split off, the text would begin with 25 instead of 1.
    seed({{"level", 5}, {"signedInToday", true}, {"expTime", 90061}});
    std::string out;
    auto events = play(
        "wait 5\n"
        "press ExpTimeMgr.DisplaySub\n"
        "wait 1\n"
        "press ExpTimeMgr.CloseSub\n"
        "wait 0.5\n",
        out);
    // Both lists are checked by their first entry, as the countdown may write further texts while
    // the script waits.
    std::vector<std::string> totals, shares;
    bool opened = false, closed = false;
    for (auto& e : ofKind(events, "text")) {
        if (e["path"] == "MainCanvas/HUD/ExpTime/ExpTimeText") totals.push_back(e["text"]);
        if (e["path"] == "MainCanvas/HUD/ExpTime/Percent") shares.push_back(e["text"]);
    }
    for (auto& e : ofKind(events, "active")) {
        const std::string path = e["path"];
        // "/SubExp" has 7 characters; the length test comes first because size() - 7 would wrap
        // round for a shorter path. Whatever stands before the suffix is accepted.
        if (path.size() >= 7 && path.compare(path.size() - 7, 7, "/SubExp") == 0)
            (e["active"] ? opened : closed) = true;
    }
    ASSERT_FALSE(totals.empty()) << out;
    EXPECT_EQ(totals.front(), "1:1:1");
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.front(), "35%");
    // The flags record that the panel was switched on and off at some point, not in which order.
    EXPECT_TRUE(opened);
    EXPECT_TRUE(closed);
    EXPECT_NE(out.find("1:1:1"), std::string::npos) << out;
}

}  // namespace
