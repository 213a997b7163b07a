// The pibo player run by script on the virtual clock against pibo-server on loopback: what its
// event log shows of the host's messages and calls, and how a script run ends.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <ctime>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/json/Json.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "tests/support/PinnedDay.h"
#include "tests/support/StartupSteps.h"

using engine::Json;

namespace {

// Bounds the player process, not the script: the feeding test waits 6 + 6 + 22 = 34 s on the
// virtual clock and still has to finish within this limit.
constexpr double kRunLimit = 30;

// What is left of one finished run: the process result, the event log parsed line by line in file
// order, and the same log as raw text. The raw text serves as failure output and for searches that
// must cover the whole log, such as proving that a token appears in no field at all.
struct PlayerRun {
    ProcessResult proc;
    std::vector<Json> events;
    std::string rawEvents;

    // Returns copies in log order, so callers can loop straight over the result or index it after
    // the run. An event without a kind reads as the empty string and matches no real kind.
    std::vector<Json> ofKind(const std::string& kind) const {
        std::vector<Json> out;
        for (auto& e : events)
            if (e.value("kind", "") == kind) out.push_back(e);
        return out;
    }
    // Both names must match exactly. The result keeps log order, so tests can check the number of
    // deliveries as well as the payload of the first.
    std::vector<Json> hostMessages(const std::string& receiver, const std::string& method) const {
        std::vector<Json> out;
        for (auto& e : ofKind("host_message"))
            if (e.value("receiver", "") == receiver && e.value("method", "") == method) out.push_back(e);
        return out;
    }
};

// The demo child of the shared server signed in today, so that no sign-in covers Pibo at start,
// on the pinned school day.
void seedSignedIn(const std::string& serverUrl) {
    const std::string hostPort = serverUrl.substr(serverUrl.find("//") + 2);
    httplib::Client c("127.0.0.1", std::stoi(hostPort.substr(hostPort.find(':') + 1)));
    // An empty string means the day is pinned; otherwise the string holds the reason, which goes
    // into the failure message.
    const std::string pinned = pibo::test::pinServerDay(c);
    // An ASSERT that fails leaves only the function it stands in and needs a void return type,
    // which is why this helper returns nothing and reports through googletest.
    ASSERT_TRUE(pinned.empty()) << pinned;
    auto res =
        c.Post("/__admin/account", Json{{"mobile", "13800000000"}, {"signedInToday", true}}.dump(), "application/json");
    ASSERT_TRUE(res && res->status == 200);
}

// Tests that play against a real backend share one server process, because it is started once for
// the suite; each test still gets its own scratch folder for data, script and log. Whatever a test
// changes on the shared server stays changed for the tests after it, so injected faults must be
// used up by the run that asked for them, and runs that alter the child's record belong on the
// embedded server.
class PlayerTest : public ::testing::Test {
protected:
    // The folder must exist before the server starts, since the server's database file lies in it,
    // and the server must be up before the child can be seeded over HTTP.
    static void SetUpTestSuite() {
        serverDir_ = new Scratch;
        server_ = new ServerProcess(PIBO_SERVER_PATH, serverDir_->file("server.db"));
        seedSignedIn(server_->url());
    }
    // The reverse of the set-up: the server goes first, while the folder that holds its database
    // still exists.
    static void TearDownTestSuite() {
        delete server_;
        delete serverDir_;
    }

    // Runs `script` with the virtual clock; `extra` options follow. Against the shared server
    // unless `embedded`.
    PlayerRun play(const std::string& script, std::vector<std::string> extra = {}, bool embedded = false) {
        // The file names are fixed within the scratch folder, so a test that calls play several
        // times reuses the same script, event log and data directory.
        const std::string scriptFile = dir.write("script.txt", script);
        std::vector<std::string> argv = {PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00",
                                         "--script",       scriptFile,        "--events",     dir.file("events.jsonl"),
                                         "--data-dir",     dir.file("data")};
        if (!embedded) {
            argv.push_back("--backend");
            argv.push_back(server_->url());
        }
        // The extra options come last so that they can repeat one given above. The
        // unreachable-backend test relies on this: its own --backend follows the shared server's
        // and has to win.
        argv.insert(argv.end(), extra.begin(), extra.end());
        PlayerRun r;
        r.proc = runProcess(argv, dir.path(), kRunLimit);
        // The log is read only after the process has ended, so it holds the events up to the exit.
        r.rawEvents = dir.read("events.jsonl");
        std::istringstream lines(r.rawEvents);
        // The log holds one JSON document per line; empty lines are skipped.
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) r.events.push_back(Json::parse(line));
        return r;
    }

    // googletest builds a new fixture object for each test, so this folder, with the player's data
    // in it, is never carried over to the next one.
    Scratch dir;
    static Scratch* serverDir_;
    static ServerProcess* server_;
};

Scratch* PlayerTest::serverDir_ = nullptr;
ServerProcess* PlayerTest::server_ = nullptr;

TEST_F(PlayerTest, EmbeddedServerRunHandsTheTokenOverMaskedAndRecordsHostCalls) {
    // The last argument leaves out --backend, which makes the player start a server of its own;
    // the end of this test checks that the server does not outlive it.
    PlayerRun r = play("wait 1\n", {"--token", "tok-e2e-5c1d9a"}, true);
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;

    auto tokens = r.hostMessages("ReceiveAndroidSetting", "HostMethod");
    ASSERT_EQ(tokens.size(), 1u) << r.rawEvents;
    // The event log keeps the fact and the time of the delivery but replaces the token with three
    // asterisks.
    EXPECT_EQ(tokens[0]["payload"], "***");
    EXPECT_GT(tokens[0]["t"].get<double>(), 0.0) << "sent after the app's first frame";
    // The search covers the raw log rather than the payload, because the same token also travels
    // in the fields of backend requests.
    EXPECT_EQ(r.rawEvents.find("tok-e2e-5c1d9a"), std::string::npos) << "the token never shows in the clear";
    EXPECT_EQ(r.proc.out.find("tok-e2e-5c1d9a"), std::string::npos);

    auto calls = r.ofKind("host_call");
    ASSERT_FALSE(calls.empty());
    for (auto& c : calls) {
        EXPECT_TRUE(c.contains("class") && c.contains("method") && c["args"].is_array()) << c.dump();
    }
    // The flag collects over all scene events, so the order and number of other activations do not
    // matter here.
    bool scene = false;
    for (auto& s : r.ofKind("scene")) scene |= s["scene"] == "LoadScene" && s["what"] == "activated";
    EXPECT_TRUE(scene);

    // The embedded server has gone with the player.
    const std::string marker = "backend ";
    auto at = r.proc.out.find(marker);
    ASSERT_NE(at, std::string::npos) << r.proc.out;
    std::string url = r.proc.out.substr(at + marker.size());
    url = url.substr(0, url.find_first_of(", \n"));
    // rfind with position 0 can match only at the start, so this is a prefix test: the embedded
    // server listens on loopback.
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    // The player process has already been waited for, so a port that is still open would mean a
    // server left behind.
    EXPECT_FALSE(portOpen(url));
}

TEST_F(PlayerTest, AScriptedStartNamesEachRequestWithItsFieldsInOrder) {
    PlayerRun r = play("wait 4\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    bool activated = false;
    for (auto& s : r.ofKind("scene")) activated |= s["scene"] == "officalScene" && s["what"] == "activated";
    EXPECT_TRUE(activated) << r.rawEvents;

    // Every backend request of the start-up, with its fields in the order sent.
    auto fieldsOf = [&](const std::string& path) -> std::vector<Json> {
        std::vector<Json> out;
        for (auto& h : r.ofKind("http")) {
            std::string url = h.value("url", "");
            // Compares the end of the URL, so the host and port do not matter. The length check
            // comes first because url.size() - path.size() is unsigned and would wrap around for a
            // URL shorter than the path.
            if (url.size() >= path.size() && url.compare(url.size() - path.size(), path.size(), path) == 0)
                out.push_back(h["fields"]);
        }
        return out;
    };
    auto userInfo = fieldsOf("/api/UserInfo");
    ASSERT_GE(userInfo.size(), 2u);  // the token check, then the main scene's record
    // Fields are logged as a list of name and value pairs rather than as an object, so this
    // comparison covers their order as well as their content.
    EXPECT_EQ(userInfo[0], Json::parse(R"([["token", "***"]])"));
    // For these two requests only the first field of the first request is pinned: it must be the
    // token, and masked. Further fields may follow.
    for (const char* path : {"/apinew/GetLoginFreq", "/apinew/UserGetUserFirst"}) {
        auto f = fieldsOf(path);
        ASSERT_FALSE(f.empty()) << path << "\n" << r.rawEvents;
        EXPECT_EQ(f[0][0][0], "token") << path;
        EXPECT_EQ(f[0][0][1], "***") << path;
    }
    auto version = fieldsOf("/api.php/Index/version");
    // Exactly one version check is expected, and it is sent without fields, so no token goes with
    // it.
    ASSERT_EQ(version.size(), 1u);
    EXPECT_TRUE(version[0].empty());
    EXPECT_EQ(r.rawEvents.find("pibo-demo-token"), std::string::npos);
}

// The next `count` requests of `path` on the shared server get the fault, after `skip` that pass.
void injectFault(const std::string& serverUrl, const std::string& path, const std::string& kind, int count,
                 int skip = 0) {
    const std::string hostPort = serverUrl.substr(serverUrl.find("//") + 2);
    httplib::Client c("127.0.0.1", std::stoi(hostPort.substr(hostPort.find(':') + 1)));
    // The server counts requests per path: with skip 1 and count 1 the first request to the path
    // is answered normally and the second gets the fault.
    auto res = c.Post("/__admin/fault", Json{{"path", path}, {"kind", kind}, {"count", count}, {"skip", skip}}.dump(),
                      "application/json");
    ASSERT_TRUE(res && res->status == 200);
}

// The shipped configuration with `changes` merged in, written to the scratch folder.
std::string configWith(const Scratch& dir, const Json& changes) {
    std::ifstream in(std::string(PIBO_SOURCE_DIR) + "/config/app.json");
    Json j = Json::parse(in);
    // Only top-level keys are merged: a nested object in the changes replaces the whole section of
    // the shipped configuration, so a change inside a section must bring the rest of that section
    // along.
    for (auto it = changes.begin(); it != changes.end(); ++it) j[it.key()] = it.value();
    return dir.write("app.json", j.dump(2));
}

// Lists scene names in order of activation and keeps repeats, so a scene entered twice appears
// twice.
std::vector<std::string> sceneActivations(const PlayerRun& r) {
    std::vector<std::string> out;
    for (auto& s : r.ofKind("scene"))
        if (s["what"] == "activated") out.push_back(s["scene"]);
    return out;
}

TEST_F(PlayerTest, ATokenCheckAnsweredWithMinus200GoesBackToTheHostLogin) {
    // The first user-info request of a run is the token check, so one fault hits exactly that
    // request and is spent when the run ends; nothing is left over for the next test.
    injectFault(server_->url(), "/api/UserInfo", "invalid_token", 1);
    PlayerRun r = play("wait 2\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    bool shown = false;
    for (auto& t : r.ofKind("text")) shown |= t["text"] == "存在异地登录情况,即将返回登录界面";
    EXPECT_TRUE(shown) << r.rawEvents;
    bool jumped = false;
    // The message alone is not enough: the app also has to call the host's jumpLogin, which hands
    // the login back to the host.
    for (auto& c : r.ofKind("host_call")) jumped |= c["method"] == "jumpLogin";
    EXPECT_TRUE(jumped);
}

TEST_F(PlayerTest, TheDeveloperLoginSignsInAndStartsUpThroughLoadSceneIntoTheMainScene) {
    // The waits leave time for the login scene to come up before the fields are typed into, and
    // for the second start-up to reach the main scene before the script ends.
    PlayerRun r = play(
        "wait 1\n"
        "type LoginCanvas/Username 13800000000\n"
        "type LoginCanvas/Password pibo1234\n"
        "click LoginCanvas/LoginBtn\n"
        "wait 6\n",
        {"--config", configWith(dir, {{"isUseASLogin", false}})});
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    EXPECT_NE(r.proc.out.find("the developer login is on"), std::string::npos) << r.proc.out;
    EXPECT_TRUE(r.hostMessages("ReceiveAndroidSetting", "HostMethod").empty()) << "the app signs in by itself";
    // LoadScene comes twice: the first time it finds no accepted login and goes on to LoginScene,
    // and after the sign-in it runs again with the new token and leads into the main scene. The
    // exact comparison also rules out a further detour.
    const std::vector<std::string> scenes = {"LoadScene", "LoginScene", "LoadScene", "officalScene"};
    EXPECT_EQ(sceneActivations(r), scenes) << r.rawEvents;
    std::vector<std::string> shown;
    for (auto& t : r.ofKind("text")) shown.push_back(t.value("text", ""));
    // Each text only has to turn up somewhere in the run; their order is not checked here, as the
    // scene list above already fixes the path.
    for (const char* t : {"授权失败,正在返回登录界面", "登录成功，正在跳转", "登录成功", "初始化成功,即将进入"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), t), shown.end()) << t;
    bool record = false;
    for (auto& l : r.ofKind("log")) record |= l.value("line", "") == "InitIE>>> A: the child's record is in";
    EXPECT_TRUE(record) << "the main scene got the child's record with the new token";
    bool versionChecked = false;
    for (auto& h : r.ofKind("http"))
        versionChecked |= h.value("url", "").find("/api.php/Index/version") != std::string::npos;
    EXPECT_FALSE(versionChecked) << "no version check with the developer login";
}

TEST_F(PlayerTest, AnUnreadableUserRecordIsSaidByPibo) {
    // The token check passes; the main scene's own user-info request gets garbage.
    injectFault(server_->url(), "/api/UserInfo", "garbage", 1, 1);
    PlayerRun r = play("wait 4\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    EXPECT_EQ(sceneActivations(r).back(), "officalScene");
    std::vector<Json> said;
    for (auto& s : r.ofKind("say"))
        if (s["text"] == "信息更新失败,建议重启程序~") said.push_back(s);
    ASSERT_EQ(said.size(), 1u) << r.rawEvents;
    EXPECT_EQ(said[0]["frame"], true);
    EXPECT_NE(r.proc.out.find("信息更新失败,建议重启程序~"), std::string::npos);
    // The log line that marks a record as received must be missing, or the garbage would have been
    // taken for a record.
    for (auto& l : r.ofKind("log")) EXPECT_NE(l.value("line", ""), "InitIE>>> A: the child's record is in");
}

TEST_F(PlayerTest, TapsOnPiboAreReportedOnceSevenSecondsAfterTheFirst) {
    // The taps go out at about 4, 6 and 9 s and the script runs on to 13 s. All three therefore
    // fall into the one window that closes near 11.45 s, and the report is sent before the run
    // ends.
    PlayerRun r = play(
        "wait 4\n"
        "tap part:head\n"
        "wait 2\n"
        "tap part:body\n"
        "wait 3\n"
        "tap part:hand\n"
        "wait 4\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    std::vector<Json> reports;
    for (auto& h : r.ofKind("http"))
        if (h.value("url", "").find("/apinew/Touched") != std::string::npos) reports.push_back(h);
    ASSERT_EQ(reports.size(), 1u) << r.rawEvents;
    // The single report counts all three taps but names only the part touched last: head, body,
    // hand gives hand_L with 3, not one entry for each part.
    EXPECT_EQ(reports[0]["fields"], Json::parse(R"([["bodyId", "hand_L"], ["num", "3"], ["token", "***"]])"));
    // The window opens with the first tap, recognised at 4.45 s (once it cannot be part of a
    // triple tap), and lasts 7 s.
    EXPECT_NEAR(reports[0]["t"].get<double>(), 11.45, 0.1) << reports[0].dump();
}

TEST_F(PlayerTest, TheMainSceneRunsItsInitialisersInOrderAndRestartsOnANewToken) {
    // A token that arrives while the main scene is already running starts the scene afresh, hence
    // two activations and two full passes of the initialisers.
    PlayerRun r = play("wait 4\nhost ReceiveAndroidSetting.HostMethod pibo-demo-token\nwait 4\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    int activations = 0;
    for (auto& s : r.ofKind("scene")) activations += s["scene"] == "officalScene" && s["what"] == "activated";
    EXPECT_EQ(activations, 2);
    std::vector<std::string> steps;
    for (auto& l : r.ofKind("log")) {
        const std::string line = l.value("line", "");
        // The prefix is 10 characters long, so substr(10) leaves just the step's text, ready to
        // compare with the shared list.
        if (line.rfind("InitIE>>> ", 0) == 0) steps.push_back(line.substr(10));
    }
    const std::vector<std::string>& once = pibo::test::startupSteps();
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    // Comparing whole vectors proves that the first pass is complete before the second begins: a
    // step that is missing, doubled or mixed in from the other pass changes the sequence.
    EXPECT_EQ(steps, twice);
}

// The child reloads the main scene from the settings menu twice: each time the start-up runs on a
// fresh scene, the HUD fills in, and the background music, started once by the scene, plays on.
TEST_F(PlayerTest, TheSettingsMenuReloadsTheMainSceneWhileTheMusicPlaysOn) {
    const std::string reload =
        "toggle MainCanvas/Setting/SettingIcon on\nwait 1\npress SettingManager.ReLoadScene\nwait 4\n";
    // The closing tap is a check too: a command that cannot be carried out ends the run with exit
    // code 1, so exit code 0 shows that Pibo's head can be touched on the reloaded scene.
    PlayerRun r = play("wait 4\n" + reload + reload + "tap part:head\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err << r.proc.out;
    std::vector<double> activated;
    for (auto& s : r.ofKind("scene"))
        if (s["scene"] == "officalScene" && s["what"] == "activated") activated.push_back(s["t"].get<double>());
    // One activation for the start and one for each of the two reloads.
    ASSERT_EQ(activated.size(), 3u);
    int coinsShown = 0;
    // Only texts shown after the third activation count. The earlier scenes fill in the same HUD
    // field and would otherwise hide a last scene that stays blank.
    for (auto& t : r.ofKind("text"))
        coinsShown += t["path"] == "MainCanvas/HUD/PcoinCtrl/View/Text" && t["text"] == "20" &&
                      t["t"].get<double>() > activated[2];
    EXPECT_EQ(coinsShown, 1);
    int music = 0;
    // Each start of a sound source logs one voice event, so a single event over three scene
    // activations means that the music was not started again.
    for (auto& v : r.ofKind("voice")) music += v["source"] == "MusicManeger/SourceMusic";
    EXPECT_EQ(music, 1);
}

TEST_F(PlayerTest, WithoutAutoTokenTheScriptSendsItAndOtherHostMessagesPassAsTyped) {
    // --no-auto-token leaves the hand-over to the script, so the only token message is the one
    // typed here. The second message holds an ampersand, quotes and a hash sign to show that a
    // payload is not cut or interpreted.
    PlayerRun r = play(
        "wait 0.5\n"
        "host ReceiveAndroidSetting.HostMethod tok-script-77aa31\n"
        "host ReceiveAndroidSetting.CallbackSendAudioLength wp.data&{\"errorCode\":0} # kept\n"
        "wait 0.5\n",
        {"--no-auto-token"});
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    auto tokens = r.hostMessages("ReceiveAndroidSetting", "HostMethod");
    ASSERT_EQ(tokens.size(), 1u) << r.rawEvents;
    // The bound sits a little below 0.5 s because virtual time is a sum of frame steps and may
    // miss the round figure by a rounding error.
    EXPECT_GT(tokens[0]["t"].get<double>(), 0.49) << "delivered on the frame after the command";
    EXPECT_EQ(r.rawEvents.find("tok-script-77aa31"), std::string::npos);
    auto other = r.hostMessages("ReceiveAndroidSetting", "CallbackSendAudioLength");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0]["payload"], "wp.data&{\"errorCode\":0} # kept");
}

TEST_F(PlayerTest, ACommandThatCannotBeCarriedOutEndsTheRunWithAnError) {
    // Each line fails for a different reason: an unknown command, a wait that is not a number, an
    // object, field, handler, receiver or class that does not exist, and a command without its
    // arguments.
    const std::vector<std::string> bad = {
        "frobnicate",
        "wait soon",
        "click No/Such/Object",
        "type No/Such/Field hello",
        "press Nobody.nothing",
        "host NoSuchReceiver.Method payload",
        "tap field:NoSuchClass.someField",
        "set",
    };
    for (const auto& line : bad) {
        SCOPED_TRACE(line);
        // The set command after the bad line acts as a marker: had the player skipped the error
        // and gone on, a setting event with the key ranAfter would be in the log.
        PlayerRun r = play("wait 0.1\n" + line + "\nset ranAfter 1\n");
        // Exit code 1 stands for a script that failed while running; the other tests expect 2 for
        // a start that was refused and 3 for a backend that was never reached.
        EXPECT_EQ(r.proc.exitCode, 1) << r.proc.err;
        EXPECT_NE(r.proc.err.find("error"), std::string::npos) << r.proc.err;
        for (auto& s : r.ofKind("setting")) EXPECT_NE(s["key"], "ranAfter") << "the run stops at the failing line";
    }
}

TEST_F(PlayerTest, SpeechNobodyHearsAndSettingsAreNotErrors) {
    // The last line is not a valid command. Exit code 0 therefore proves that quit ends the run at
    // once and that the lines after it are not carried out.
    PlayerRun r = play(
        "# a comment line\n"
        "speak 你好\n"
        "set BgImgType 2\n"
        "set SkyBoxMaterial \"3\"\n"
        "accel 0.5 0 -1\n"
        "wait 0.2\n"
        "quit\n"
        "frobnicate\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    EXPECT_NE(r.proc.out.find("not listening"), std::string::npos) << r.proc.out;
    EXPECT_TRUE(r.hostMessages("BaiduWakeUp", "RecognResult").empty());
    // Both stay null if the setting event never comes, and null equals neither expected value, so
    // a missing event fails the test as well.
    Json ints, strs;
    for (auto& s : r.ofKind("setting")) {
        if (s["key"] == "BgImgType") ints = s["value"];
        if (s["key"] == "SkyBoxMaterial") strs = s["value"];
    }
    // A bare 2 is stored as a number and a quoted "3" as a string; comparing JSON values keeps the
    // two types apart.
    EXPECT_EQ(ints, Json(2));
    EXPECT_EQ(strs, Json("3"));
}

TEST_F(PlayerTest, TouchesAndShakesReachTheAppThroughTheGestures) {
    // The commands go out at 4, 4.6, 5.2 and 5.8 s (taps), 6.8 (triple tap), 7.8 (long press),
    // 9.3, 10.3 and 11.3 (swipes), 12.3 (shake), 14.3 and 15.3 s (accelerometer). The taps lie 0.6
    // s apart, longer than the 0.45 s wait for a triple tap, so each stays a single one. Changing
    // a wait shifts the times worked out further down.
    PlayerRun r = play(
        "wait 4\n"
        "tap part:head\n"
        "wait 0.6\n"
        "tap part:head\n"
        "wait 0.6\n"
        "tap part:head\n"
        "wait 0.6\n"
        "tap part:head\n"
        "wait 1\n"
        "triple_tap part:head\n"
        "wait 1\n"
        "long_press part:hand\n"
        "wait 1.5\n"
        "swipe left\n"
        "wait 1\n"
        "swipe up\n"
        "wait 1\n"
        "swipe down\n"
        "wait 1\n"
        "shake\n"
        "wait 2\n"
        "accel 0 -0.8 -1\n"
        "wait 1\n"
        "accel 0 0.5 -1\n"
        "wait 4\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    const std::string kInput = "TouchManager>>>advancedInput ";
    std::vector<std::string> inputs;
    double firstTap = -1, longPress = -1;
    std::vector<double> shakes;
    int swipesDrawn = 0, downSwipes = 0;
    for (auto& e : r.events) {
        const std::string line = e.value("line", "");
        if (e["kind"] == "log" && line.rfind(kInput, 0) == 0) {
            // Takes the word between the prefix and the first colon: the prefix is 29 characters
            // long, so for "SHAKE:" the colon is at 34 and 34 - 29 = 5 characters are kept. The
            // prefix must not contain a colon itself.
            std::string kind = line.substr(kInput.size(), line.find(':') - kInput.size());
            // The time is noted before the line below skips repeats: the list of inputs folds
            // neighbouring shakes into one entry, while the times keep each swing for the
            // accelerometer check at the end.
            if (kind == "SHAKE") shakes.push_back(e["t"]);
            if (kind == "SHAKE" && !inputs.empty() && inputs.back() == "SHAKE") continue;  // one shake, several swings
            inputs.push_back(kind);
            if (kind == "NOTHING" && firstTap < 0) firstTap = e["t"];
            if (kind == "LONG_PRESS") longPress = e["t"];
        }
        if (e["kind"] == "log" && line == "Swipe dir: Down") ++downSwipes;
        if (e["kind"] == "active" && e.value("path", "") == "SwipeArrow" && e["active"] == true) ++swipesDrawn;
    }
    // NOTHING is what a single tap gives, and CON_TAP comes from the triple tap. The swipe down is
    // absent, and the shake set off later by the accelerometer folds into the last SHAKE because
    // no other input lies between them.
    EXPECT_EQ(inputs, (std::vector<std::string>{"NOTHING", "NOTHING", "NOTHING", "NOTHING", "CON_TAP", "LONG_PRESS",
                                                "SWIPE_HORIZONTAL", "SWIPE_UP", "SHAKE"}))
        << r.rawEvents;
    // A single tap waits out the triple tap's window; a long press goes when its hold time is
    // reached, while the finger is still down (it is lifted 1 s after it went down).
    EXPECT_GE(firstTap, 4.45 - 1e-6);
    EXPECT_LT(firstTap, 4.5);
    // Adds up the waits before the long press: 4 + 1.8 + 1 + 1 = 7.8 s, so the input is expected
    // near 8.4 s, well before the finger is lifted at 8.8 s.
    const double pressedAt = 4 + 3 * 0.6 + 1 + 1;
    EXPECT_NEAR(longPress, pressedAt + 0.6, 0.05);
    EXPECT_EQ(downSwipes, 1) << "a swipe down is recognised and drawn but gives no input";
    EXPECT_EQ(swipesDrawn, 3);
    // The accelerometer set by hand: a fall is no shake, a rise of more than 0.7 g is one.
    const double fallAt = 4 + 3 * 0.6 + 1 + 1 + 1.5 + 1 + 1 + 1 + 2, riseAt = fallAt + 1;
    int afterFall = 0, afterRise = 0;
    for (double t : shakes) {
        // The two intervals meet at the rise, and both use the same tolerance there, so a shake is
        // counted on one side only.
        afterFall += t >= fallAt - 1e-6 && t < riseAt - 1e-6;
        afterRise += t >= riseAt - 1e-6;
    }
    EXPECT_EQ(afterFall, 0);
    EXPECT_EQ(afterRise, 1);

    // One report for the four taps, naming the head; the triple tap and the rest are not counted.
    std::vector<Json> reports;
    for (auto& h : r.ofKind("http"))
        if (h.value("url", "").find("/apinew/Touched") != std::string::npos) reports.push_back(h["fields"]);
    ASSERT_EQ(reports.size(), 1u) << r.rawEvents;
    EXPECT_EQ(reports[0], Json::parse(R"([["bodyId", "head"], ["num", "4"], ["token", "***"]])"));
}

TEST_F(PlayerTest, AChildPlaysWithPiboAndPiboAnswersEachTouchWithALineAndAMotion) {
    // The same timing as in the gesture test up to the swipe up at 10.3 s; then come a tap on the
    // foot at 11.3 s and the shake at 12.3 s.
    PlayerRun r = play(
        "wait 4\n"
        "tap part:head\n"
        "wait 0.6\n"
        "tap part:head\n"
        "wait 0.6\n"
        "tap part:head\n"
        "wait 0.6\n"
        "tap part:head\n"
        "wait 1\n"
        "triple_tap part:head\n"
        "wait 1\n"
        "long_press part:hand\n"
        "wait 1.5\n"
        "swipe left\n"
        "wait 1\n"
        "swipe up\n"
        "wait 1\n"
        "tap part:foot\n"
        "wait 1\n"
        "shake\n"
        "wait 2\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    // Idle interaction (re-armed by every touch) may say a line of the backend's corpus in
    // between: only Pibo's answers to the touches are checked here.
    std::ifstream corpusFile(std::string(PIBO_SOURCE_DIR) + "/config/server/data/content.json");
    // The corpus is kept as plain text, because it is only searched for quoted lines.
    const std::string corpus((std::istreambuf_iterator<char>(corpusFile)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(corpus.empty());
    std::vector<std::string> lines;
    for (auto& e : r.ofKind("say"))
        if (e["t"].get<double>() >= 4 && corpus.find("\"" + e["text"].get<std::string>() + "\"") == std::string::npos)
            lines.push_back(e["text"]);
    // Nine answers are expected: four taps, triple tap, long press, swipe left, swipe up and
    // shake. The indexes below follow that order, so an additional line from another source would
    // shift them all.
    ASSERT_GE(lines.size(), 9u) << r.rawEvents;
    auto oneOf = [](const std::string& l, std::initializer_list<const char*> set) {
        for (const char* s : set)
            if (l == s) return true;
        return false;
    };
    EXPECT_TRUE(oneOf(lines[0], {"我在呢", "你好啊!"})) << lines[0];
    // The second and third taps draw on lines of their own: neither the greeting of the first tap
    // nor the complaints that come with further tapping.
    for (int i : {1, 2}) EXPECT_FALSE(oneOf(lines[i], {"我在呢", "你好啊!", "哎呀!", "哎呀谁打我"})) << lines[i];
    EXPECT_EQ(lines[3], "哎呀谁打我");
    EXPECT_EQ(lines[4], "嗨，小朋友，终于等到你了");
    EXPECT_EQ(lines[5], "握握手，我们就是好朋友");
    // This line and the first choice for the swipe up differ in a single character, so the two
    // sets are not interchangeable.
    EXPECT_TRUE(oneOf(lines[6], {"哎吆，干什么", "玩呢么", "好玩么"})) << lines[6];
    EXPECT_TRUE(oneOf(lines[7], {"哎呀，干什么", "玩呢么", "好玩么"})) << lines[7];
    // Level 1 has no lines for its feet: the shake comes next.
    EXPECT_TRUE(oneOf(lines[8], {"你想干什么呀，我快站不住了。", "啊啊啊~要晕要晕~快停下来！"})) << lines[8];
    int fourthAt = -1, shakingHands = 0, dizzy = 0;
    for (size_t i = 0; i < r.events.size(); ++i) {
        auto& e = r.events[i];
        if (e["kind"] == "say" && e["text"] == "哎呀谁打我") fourthAt = int(i);
        if (e["kind"] != "motion") continue;
        const std::string path = e.value("path", ""), state = e.value("state", "");
        // The path matters as much as the state: the handshake plays on the body and the dizziness
        // on the head. The handshake must happen exactly once, while the dizzy state may be
        // entered again.
        shakingHands += state == "ShakingHands" && path == "player1-5/P1/P1body";
        dizzy += state == "DizzyIdle" && path == "player1-5/P1/P1head/P1_normal";
    }
    EXPECT_GE(fourthAt, 0);
    EXPECT_EQ(shakingHands, 1);
    EXPECT_GE(dizzy, 1);
    EXPECT_NE(r.proc.out.find("Pibo says: 哎呀谁打我"), std::string::npos) << r.proc.out;
    EXPECT_NE(r.proc.out.find("motion ShakingHands on player1-5/P1/P1body"), std::string::npos) << r.proc.out;
}

TEST_F(PlayerTest, AChildFeedsPiboToALevelUpAndWatchesItEvolve) {
    // The demo child of a fresh server: level 1, three blocks, two blocks to the next level.
    PlayerRun r = play(
        "wait 6\n"
        "click MainCanvas/HUD/EnergonCtrl/View\n"
        "wait 6\n"
        "press EnergonCtrl.onIconClick\n"
        "wait 22\n",
        {}, true);
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err << r.proc.out;
    int eats = 0;
    Json levelWrite;
    for (auto& h : r.ofKind("http")) {
        const std::string url = h.value("url", "");
        eats += url.find("/apinew/Eat") != std::string::npos;
        // Keeps the fields of the last attribute write of the run, which must be the one that
        // carries the new level.
        if (url.find("/api/UpdateAttr") != std::string::npos) levelWrite = h["fields"];
    }
    EXPECT_EQ(eats, 2);
    EXPECT_EQ(levelWrite,
              Json::parse(R"([["hp", "-1"], ["mp", "-1"], ["op", "-1"], ["level", "2"], ["token", "***"]])"));

    // Gives the time of the first matching event, or -1 if there is none. A missing key reads as
    // null, which equals no string, so events of the same kind without that key are passed over.
    auto timeOf = [&](const std::string& kind, const std::string& key, const std::string& value) {
        for (auto& e : r.ofKind(kind))
            if (e.value(key, Json()) == value) return e["t"].get<double>();
        return -1.0;
    };
    ASSERT_GT(timeOf("say", "text", "能量补充完毕,Pibo正在进化"), 0) << r.rawEvents;
    // The evolution runs from the asking of its line, the synthesis request; the clip follows
    // the reply.
    double evolving = -1;
    for (auto& h : r.ofKind("http"))
        if (h.value("url", "").find("/speech/v2/tts") != std::string::npos &&
            h.value("body", "").find("能量补充完毕,Pibo正在进化") != std::string::npos) {
            evolving = h["t"].get<double>();
            break;
        }
    ASSERT_GT(evolving, 0) << r.rawEvents;
    double newModel = -1;
    // There is no break, so the last activation of the P3 model counts.
    for (auto& a : r.ofKind("active"))
        if (a["path"] == "player1-5/P3" && a["active"] == true) newModel = a["t"].get<double>();
    EXPECT_NEAR(newModel - evolving, 4.5, 0.05);
    EXPECT_GT(timeOf("say", "text", "Pibo进化成功!"), newModel);
    auto banners = r.ofKind("show");
    ASSERT_EQ(banners.size(), 1u) << r.rawEvents;
    EXPECT_EQ(banners[0]["images"], Json::parse(R"(["Textures/GroupSystem/level-1", "Textures/GroupSystem/level-2"])"));
    // The lookup returns the first text event of this path, so the check also fails if the level
    // number is written before the banner appears.
    EXPECT_GT(timeOf("text", "path", "MainCanvas/HUD/SimplePlayerInfo/View/level/Text"), banners[0]["t"].get<double>());

    // What the console tells the person at the keyboard.
    // Each block makes Pibo glow while it takes the energy in.
    auto glows = r.ofKind("glow");
    ASSERT_GE(glows.size(), 2u) << r.rawEvents;
    EXPECT_EQ(glows[0]["on"], true);
    EXPECT_EQ(glows[1]["on"], false);
    EXPECT_EQ(glows[0]["path"], "player1-5/P1");
    // Stays at the first Eat request, since the guard blocks later ones; the glow compared with it
    // is the first one too.
    double firstEat = -1;
    for (auto& h : r.ofKind("http"))
        if (firstEat < 0 && h.value("url", "").find("/apinew/Eat") != std::string::npos)
            firstEat = h["t"].get<double>();
    // The block flies for a second after the reply, then Pibo glows for two.
    EXPECT_GT(glows[0]["t"].get<double>(), firstEat + 1) << r.rawEvents;
    EXPECT_NEAR(glows[1]["t"].get<double>() - glows[0]["t"].get<double>(), 2, 0.05) << r.rawEvents;
    for (const char* said :
         {"Pibo glows", "Pibo's glow fades", "Pibo says: 能量补充完毕,Pibo正在进化", "Pibo now shows its model P3",
          "shows PopupCanvas/GroupUI (Textures/GroupSystem/level-1, Textures/GroupSystem/level-2)",
          "Pibo says: Pibo进化成功!"})
        EXPECT_NE(r.proc.out.find(said), std::string::npos) << said << "\n" << r.proc.out;
}

TEST_F(PlayerTest, AnUnreachableBackendIsSaidOnceAndTheRunFails) {
    // This --backend follows the one play adds for the shared server and replaces it. Port 1 on
    // loopback stands for an address where no server answers.
    PlayerRun r = play("wait 3\n", {"--backend", "http://127.0.0.1:1"});
    EXPECT_EQ(r.proc.exitCode, 3) << r.proc.err;
    // The text ends at the opening bracket because the reason inside it comes from the system and
    // is not pinned.
    const std::string said = "pibo: cannot reach the backend at http://127.0.0.1:1 (";
    auto at = r.proc.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.proc.err;
    // Searching on from just behind the first hit shows that the message is not repeated, although
    // the start-up makes several requests.
    EXPECT_EQ(r.proc.err.find(said, at + 1), std::string::npos) << "said once";
    EXPECT_NE(r.proc.err.find("the run ended without ever reaching the backend"), std::string::npos);
}

TEST_F(PlayerTest, LongHostMessagesAreShortenedInTheEventLog) {
    // The payload is far larger than the log may take, yet the message still has to arrive as a
    // single event.
    const std::string payload(100000, 'x');
    PlayerRun r = play("host ReceiveAndroidSetting.CallbackSendAudioLength " + payload + "\nwait 0.2\n");
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    auto messages = r.hostMessages("ReceiveAndroidSetting", "CallbackSendAudioLength");
    ASSERT_EQ(messages.size(), 1u);
    const std::string shown = messages[0]["payload"];
    EXPECT_LT(shown.size(), 300u);
    // The shortened form keeps the beginning of the payload and names its full length, so the log
    // still tells how much was sent.
    EXPECT_EQ(shown.rfind("xxxxxxxxxx", 0), 0u);
    EXPECT_NE(shown.find("(100000 bytes)"), std::string::npos) << shown;
    std::istringstream lines(r.rawEvents);
    // Checks each line of the log and not only the message event, as the long payload could also
    // turn up in another event.
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 5000u);
}

TEST_F(PlayerTest, TheEmbeddedServerKnowsTheSeededAccounts) {
    PlayerRun r = play("wait 2\n", {"--token", "pibo-exp-token"}, true);
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    bool signedIn = false;
    for (auto& t : r.ofKind("text")) signedIn |= t["text"] == "登录成功";
    EXPECT_TRUE(signedIn) << r.rawEvents;
    // A refused token would end in a jumpLogin call, as the test with the invalid token shows; its
    // absence confirms that the account was accepted.
    for (auto& c : r.ofKind("host_call")) EXPECT_NE(c["method"], "jumpLogin");
}

// Refused before anything starts: one line on standard error, exit 2, no backend started.
TEST(PlayerSetup, BadConfigurationsScriptsAndDataDirectoriesAreOneClearLine) {
    Scratch dir;
    // Writing a file inside it creates the directory that two of the cases pass where a file is
    // expected.
    dir.write("folder/keep", "");
    // One refused start: the arguments that cause it, a piece of the message it must print and,
    // where the environment matters, the command that launches the player. An empty launcher means
    // that the player is run directly.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string said;
        std::vector<std::string> launcher = {};  // what runs the player (env changes)
    };
    // Writes the file while the table is being built and returns its path, so a case can hold both
    // the text and the argument.
    auto config = [&](const std::string& name, const std::string& text) { return dir.write(name, text); };
    // An expected text that ends in a colon and a space stops where the reason of the parser or
    // the system follows. The position in the broken JSON can be counted: in its third line the
    // closing brace that stands in place of a value is the 21st character.
    const std::vector<Case> cases = {
        {"a wrong type",
         {"--config", config("type.json", R"({"dataDir": 5})")},
         "key \"dataDir\": expected a string, found the number 5"},
        {"a wrong type in a section",
         {"--config", config("section.json", R"({"host": {"token": 7}})")},
         "key \"host.token\": expected a string, found the number 7"},
        {"a switch that is not a switch",
         {"--config", config("switch.json", R"({"isUseASLogin": "no"})")},
         "key \"isUseASLogin\": expected true or false, found the string \"no\""},
        {"a list of the wrong things",
         {"--config", config("list.json", R"({"urlData": {"apiUrls": ["a", 2]}})")},
         "key \"urlData.apiUrls\": expected a list of strings, found a list holding the number 2"},
        {"invalid JSON",
         {"--config", config("broken.json", "{\n  \"dataDir\": \"x\",\n  \"hosts\": {\"main\": }\n}\n")},
         "invalid JSON at line 3, column 21: "},
        {"a list, not an object",
         {"--config", config("list-top.json", "[1,2,3]")},
         "expected a JSON object at the top, found a list"},
        {"a directory",
         {"--config", dir.file("folder")},
         "cannot read the config " + dir.file("folder") + ": it is a directory"},
        {"no such config",
         {"--config", dir.file("none.json")},
         "cannot open the config " + dir.file("none.json") + ": "},
        {"no such script", {"--script", dir.file("none.txt")}, "cannot read the script " + dir.file("none.txt") + ": "},
        {"a directory as script",
         {"--script", dir.file("folder")},
         "cannot read the script " + dir.file("folder") + ": it is a directory"},
        {"a window without a display",
         {"--window"},
         "cannot open a window: no display",
         {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"}},
        {"a window on a display that is not there",
         {"--window"},
         "cannot open a window: the display :7391 cannot be reached",
         {"/usr/bin/env", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "DISPLAY=:7391",
          "XDG_RUNTIME_DIR=" + dir.path(),
          // The session bus library that SDL loads keeps one allocation to the end.
          std::string("LSAN_OPTIONS=suppressions=") + PIBO_SOURCE_DIR +
              "/tests/window/lsan.supp:print_suppressions=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = c.launcher;
        // The launcher, if there is one, comes before the player's path, so that env changes the
        // environment and then runs the player with the remaining arguments.
        argv.insert(argv.end(),
                    {PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--data-dir", dir.file("data")});
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // A harmless script is supplied unless the case brings its own, so that the only thing
        // wrong is what the case is about.
        if (std::find(c.args.begin(), c.args.end(), "--script") == c.args.end()) {
            argv.push_back("--script");
            argv.push_back(dir.write("script.txt", "wait 0.1\n"));
        }
        auto r = runProcess(argv, dir.path(), 10);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("pibo: ", 0), 0u) << r.err;
        // Exactly one line break: the refusal is a single line, without a second message or a
        // usage text after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out.find("backend"), std::string::npos) << "nothing started: " << r.out;
    }
}

TEST(PlayerSetup, ANonWritableDataDirectoryIsSaidSo) {
    Scratch dir;
    const std::string readOnly = "/sys";  // not writable even for root
    auto r = runProcess({PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--data-dir", readOnly,
                         "--script", dir.write("script.txt", "wait 0.1\n")},
                        dir.path(), 10);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("the data directory /sys is not writable"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(".log"), std::string::npos) << "no pointer at a log file in it: " << r.err;
}

// The data directory holds the database and settings of one player: a second one on it refuses,
// and the lock goes with the process that held it (the file it leaves behind holds nothing).
TEST(PlayerSetup, ASecondPlayerOnTheSameDataDirectoryRefuses) {
    Scratch dir;
    const std::string data = dir.file("data");
    std::filesystem::create_directories(data);
    const std::string script = dir.write("script.txt", "wait 0.1\n");
    // Both runs use the same arguments and the same data directory; only the lock differs between
    // them.
    auto run = [&] {
        return runProcess(
            {PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--data-dir", data, "--script", script},
            dir.path(), 20);
    };

    // The test plays the first player itself by taking the lock on the same file, so no second
    // process has to be kept alive at the right moment.
    const int held = ::open((data + "/pibo.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    // The non-blocking flag makes the call fail at once instead of waiting if the lock is already
    // held.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string pid = std::to_string(::getpid());
    // The process number is written into the file because the refusal quotes it; the test's own
    // number is then expected in the message.
    ASSERT_EQ(::write(held, (pid + "\n").data(), pid.size() + 1), ssize_t(pid.size() + 1));
    auto refused = run();
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_EQ(refused.err, "pibo: the data directory " + data + " is in use by another pibo (process " + pid +
                               "); choose another with --data-dir\n");
    EXPECT_EQ(refused.out.find("backend"), std::string::npos) << "nothing started: " << refused.out;
    ::close(held);

    // Closing the descriptor released the lock, but the file with the old number in it is still
    // there. The run must succeed all the same, which shows that the lock decides and not the
    // file.
    auto after = run();
    EXPECT_EQ(after.exitCode, 0) << after.err;
}

TEST(PlayerOptions, BadCommandLineIsAUsageError) {
    Scratch dir;
    // Each command line has one fault of its own: an unknown option, a missing value, a scheme,
    // port or host that cannot be used, a number that is fractional or negative, and a time
    // outside 00:00 to 23:59 or without minutes.
    for (std::vector<std::string> argv :
         {std::vector<std::string>{PIBO_PLAYER_PATH, "--frob"}, std::vector<std::string>{PIBO_PLAYER_PATH, "--script"},
          std::vector<std::string>{PIBO_PLAYER_PATH, "--backend", "ftp://x"},
          std::vector<std::string>{PIBO_PLAYER_PATH, "--backend", "http://127.0.0.1:70000"},
          std::vector<std::string>{PIBO_PLAYER_PATH, "--backend", "http://127.0.0.1:0"},
          std::vector<std::string>{PIBO_PLAYER_PATH, "--backend", "http://127.0.0.1:8o"},
          std::vector<std::string>{PIBO_PLAYER_PATH, "--backend", "http://:8080"},
          std::vector<std::string>{PIBO_PLAYER_PATH, "--events-max-mb", "1.5"},
          std::vector<std::string>{PIBO_PLAYER_PATH, "--events-keep", "-1"},
          std::vector<std::string>{PIBO_PLAYER_PATH, "--events-keep"},
          std::vector<std::string>{PIBO_PLAYER_PATH, "--local-time", "24:00"},
          std::vector<std::string>{PIBO_PLAYER_PATH, "--local-time", "7"}}) {
        auto r = runProcess(argv, dir.path(), 10);
        EXPECT_EQ(r.exitCode, 2) << argv.back();
        // Refused configurations also give exit code 2, so the usage text is what marks this as a
        // command-line error.
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
}

}  // namespace

// The child who stayed away: Pibo lies at start, the child wakes it with the popup's button and
// then signs in with a happy face; the start-up goes on between the two.
TEST(PlayerGrowth, TheAwayChildWakesPiboAndSignsInWithAMood) {
    Scratch dir;
    // The button is clicked at about 3 s, the mood is chosen at about 13 s and the run ends at
    // about 18 s, which leaves room for the 4 s that the sign-in takes to finish.
    const std::string script = dir.write("script.txt",
                                         "wait 3\n"
                                         "click PopupCanvas/AwakeningView/btn_yes\n"
                                         "wait 10\n"
                                         "press SignInCtrl.onBqClick 4\n"
                                         "wait 5\n");
    auto proc =
        runProcess({PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--script", script, "--events",
                    dir.file("events.jsonl"), "--data-dir", dir.file("data"), "--token", "pibo-away-token"},
                   dir.path(), kRunLimit);
    ASSERT_EQ(proc.exitCode, 0) << proc.err;
    std::vector<Json> events;
    std::istringstream lines(dir.read("events.jsonl"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) events.push_back(Json::parse(line));
    // Returns the time of the first event that fits, or -1. The predicates test the kind first, so
    // url, path and state are read only from events that carry them.
    auto first = [&](const std::function<bool(const Json&)>& pred) {
        for (auto& e : events)
            if (pred(e)) return e["t"].get<double>();
        return -1.0;
    };
    // Turns the list of pairs into a map for lookup by name. The order is lost, and a name that is
    // absent reads as an empty string, which matches none of the expected values.
    auto fieldsOf = [](const Json& e) {
        std::map<std::string, std::string> f;
        for (auto& kv : e["fields"]) f[kv[0]] = kv[1];
        return f;
    };
    const double fell = first([](const Json& e) {
        return e["kind"] == "motion" && e["path"] == "player1-5/P3/P3head/P3_normal" && e["state"] == "SweepFall";
    });
    const double woken =
        first([](const Json& e) { return e["kind"] == "log" && e.value("line", "") == "onAwaken>>>>>"; });
    const double healed = first([&](const Json& e) {
        return e["kind"] == "http" && e["url"].get<std::string>().ends_with("/api/UpdateAttr") &&
               fieldsOf(e)["hp"] == "100";
    });
    // The script passes 4 to the mood handler and the request carries faceId 5: the handler counts
    // from 0, the backend from 1.
    const double signIn = first([&](const Json& e) {
        return e["kind"] == "http" && e["url"].get<std::string>().ends_with("/apinew/SignIn") &&
               fieldsOf(e)["faceId"] == "5";
    });
    // A line counts from its asking, its synthesis request; its clip follows the reply.
    const double thanked = first([](const Json& e) {
        return e["kind"] == "http" && e["url"].get<std::string>().ends_with("/speech/v2/tts") &&
               e.value("body", "").find("恭喜你获得这些礼物!") != std::string::npos;
    });
    // If the spoken line is missing, -1 is not greater than the request's time and this fails. If
    // only the request is missing, this passes and the check against the sign-in time below
    // catches it.
    ASSERT_GT(first([](const Json& e) { return e["kind"] == "say" && e["text"] == "恭喜你获得这些礼物!"; }), thanked);
    const double done = first([](const Json& e) { return e["kind"] == "log" && e.value("line", "") == "签到完成>>>"; });
    ASSERT_GE(fell, 0) << proc.out;
    // Pibo must already be lying before the click at 3 s, so the fall belongs to the start and not
    // to the waking.
    EXPECT_LT(fell, 3);
    // Being later than the fall, which is at least 0, also rules out the -1 of an event that never
    // came.
    ASSERT_GT(woken, fell) << proc.out;
    EXPECT_GE(healed, woken);
    ASSERT_GT(signIn, woken + 5) << "the sign-in opens after the start-up has gone on";
    EXPECT_NEAR(thanked, signIn + 2, 0.1);
    EXPECT_NEAR(done, signIn + 4, 0.1);
}
