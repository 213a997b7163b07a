/*
 * Runs the player-growth code inside a real engine and scene, with an in-process backend and a
 * recorded host in place of the outside world. The fixture writes the scene and config, starts the
 * engine, loads the scene and stores a token. A test then registers a reply for an address, calls
 * a manager, runs the engine for a short time so that the reply arrives, and checks the request,
 * record, widgets, log or host calls. Order matters: the reply must be registered before the call,
 * and nothing may be checked until the engine has run. Two different tokens, one stored globally
 * and one inside the user record, show which source a request took its token from.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../engine/support/TempDir.h"
#include "app/frame/AppConfig.h"
#include "app/frame/GlobalConfig.h"
#include "app/growth/EPPanel.h"
#include "app/growth/EnergonCtrl.h"
#include "app/growth/ExpTimeMgr.h"
#include "app/growth/MiniPlayerInfoPanel.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/PlayerPCoinCtrl.h"
#include "app/growth/SignInCtrl.h"
#include "app/growth/SimplePlayerInfoCtrl.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/WaitInteractMgr.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/host/HostBridge.h"
#include "engine/host/HostInterface.h"
#include "engine/log/EventLog.h"
#include "engine/log/MemoryLogSink.h"
#include "engine/net/InProcessTransport.h"
#include "tests/support/RouteTable.h"
#include "tests/support/TestApp.h"

using namespace pibo;
using Fields = std::vector<std::pair<std::string, std::string>>;

namespace {

// The numeric key value is the last part of the address, so each key has its own and a wrong entry
// shows up as a wrong URL. The old and new lists both number from zero, and the different path
// keeps their keys apart.
std::string oldUrl(UrlKey k) { return "http://backend.test/old/" + std::to_string(int(k)); }
std::string newUrl(NewUrlKey k) { return "http://backend.test/new/" + std::to_string(int(k)); }

// The main scene's growth managers and widgets, as authored.
const char* kScene = R"({"objects": [
  {"name": "SoData", "components": [{"type": "SoDataManager"}]},
  {"name": "Player", "components": [{"type": "PlayerInfo"}, {"type": "UserFirstInfo"}]},
  {"name": "SignIn", "components": [{"type": "SignInCtrl"}]},
  {"name": "WaitInteract", "components": [{"type": "WaitInteractMgr"}]},
  {"name": "AIUI", "components": [{"type": "AIUIManager"}]},
  {"name": "FileManager", "components": [{"type": "FileManager", "global": false}]},
  {"name": "Music", "components": [{"type": "MusicManeger", "global": false, "talkMusic": "Music/Talk"}],
   "children": [{"name": "Talk", "components": [{"type": "AudioSource"}]}]},
  {"name": "MainCanvas", "children": [
    {"name": "Energon", "children": [
      {"name": "icon_bar", "components": [{"type": "Image", "fillAmount": 0}]},
      {"name": "icon_lightning", "active": false},
      {"name": "icon_cover"},
      {"name": "num", "children": [{"name": "Text", "components": [{"type": "Text", "text": "0"}]}]}]},
    {"name": "Level", "children": [
      {"name": "level", "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
      {"name": "bar", "components": [{"type": "Image", "fillAmount": 1}]}]},
    {"name": "Coin", "children": [{"name": "Text", "components": [{"type": "Text"}]}, {"name": "frame"}]}]},
  {"name": "Widgets", "components": [
    {"type": "EnergonCtrl", "view": "MainCanvas/Energon"},
    {"type": "SimplePlayerInfoCtrl", "view": "MainCanvas/Level"},
    {"type": "PlayerPCoinCtrl", "view": "MainCanvas/Coin"}]},
  {"name": "CharacterPrefab", "children": [{"name": "Canvas", "children": [
    {"name": "MiniPlayerInfoPanel", "components": [{"type": "MiniPlayerInfoPanel",
        "userName": "./Canvas/MiniPlayerInfoPanel/name",
        "hp": "./Canvas/MiniPlayerInfoPanel/hp", "mp": "./Canvas/MiniPlayerInfoPanel/mp"}],
     "children": [{"name": "name", "components": [{"type": "Text"}]},
                  {"name": "hp", "components": [{"type": "Slider"}]},
                  {"name": "mp", "components": [{"type": "Slider"}]}]},
    {"name": "EPPanel", "components": [{"type": "EPPanel", "ep": "./Canvas/EPPanel/ep"}],
     "children": [{"name": "ep", "components": [{"type": "Slider"}]}]}]}]}
]})";

const char* kTts = "http://tuling.test/speech/v2/tts";
const char* kClip = "http://tuling.test/audio/line.mp3";

// Tests edit this text by searching for quoted values such as "73.2", "70" and "m1". Each of these
// must stay in the text, and its first match must stay the intended field. The token differs from
// the stored one on purpose, and no value contains -200, which the user info code treats as an
// invalid token.
const char* kUserInfo = R"({"msg": "SUCCESS", "code": 200, "data": {
  "userName": "kid01", "ep": "70", "op": "12.5", "sp": "3", "mp": "55.5", "hp": "73.2", "pcoin": "120",
  "h5list3": ["a"], "h5list2": [], "h5list": [{"id": "1", "title": "t", "imgUrl": "", "url": "u", "type": 2, "appTitle": 0}],
  "token": "tok-record", "level": "3", "memberId": "m1", "realName": "小明", "avatar": "",
  "isBind": 1}})";

class GrowthTest : public ::testing::Test, protected pibo::test::TestApp {
protected:
    // Maps an address to the function that answers it, and keeps the requests received, in order.
    pibo::test::RouteTable routes;
    // Texts of the "say" events in the order they were raised. It grows through the whole test
    // unless the test clears it.
    std::vector<std::string> said;

    void SetUp() override {
        dir.write("scenes/officalScene.json", kScene);
        // A host without plug-ins: only the activity is there.
        host->plugins.emplace();
        // An address without a route answers 404, so a test that checks only what was sent needs
        // no reply for it.
        routes.missing = engine::InProcessReply::withStatus(404);
        Options o;
        o.configDir = dir.path();
        o.transport = routes.transport();
        startEngine(std::move(o));

        Json urls = {{"apiUrls", Json::array()}, {"apiNewUrls", Json::array()}};
        // The position in each array is the numeric key value, so both loops start at 0 and
        // include their last key. A key numbered above the loop's end would have no address in
        // this config.
        for (int i = 0; i <= int(UrlKey::SetBackground); ++i) urls["apiUrls"].push_back(oldUrl(UrlKey(i)));
        for (int i = 0; i <= int(NewUrlKey::GetInteract); ++i) urls["apiNewUrls"].push_back(newUrl(NewUrlKey(i)));
        AppConfig::Instance()->loadJson(
            {{"urlData", urls}, {"cacheKey", "PiboAudioCacheKey-0123456789abcd"}, {"tuling", {{"ttsUrl", kTts}}}});
        // Pibo's lines are spoken with the Tuling voice: its synthesis answers with one clip.
        routes[kTts] = [](const engine::HttpRequest&) {
            return engine::InProcessReply::ok(Json{{"url", {kClip}}, {"nlp", {kClip}}, {"token", "t"}}.dump());
        };
        routes[kClip] = [](const engine::HttpRequest&) {
            // The path starts from the source directory macro, so the test does not depend on the
            // working directory. Binary mode keeps the mp3 bytes unchanged on platforms that
            // translate line ends.
            std::ifstream in(std::string(PIBO_SOURCE_DIR) + "/tests/engine/data/tone-0.6s-22050-mono.mp3",
                             std::ios::binary);
            std::ostringstream b;
            b << in.rdbuf();
            return engine::InProcessReply::ok(b.str());
        };

        ReturnToApp::Instance()->Init();
        // What Pibo says, as the conversation UI records it.
        eng->events().onRecord = [this](const Json& rec) {
            if (rec.value("kind", "") == "say") said.push_back(rec.value("text", ""));
        };
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // scene that did not load.
        ASSERT_TRUE(eng->scenes().loadScene("officalScene"));
        GlobalConfig::Instance()->SetToken("tok-store");
    }

    void answer(const std::string& url, std::string body) {
        // Replaces any earlier reply for this address. The body is captured by value because the
        // handler runs after this call has returned.
        routes[url] = [body](const engine::HttpRequest&) { return engine::InProcessReply::ok(body); };
    }
    PlayerInfo& player() { return *PlayerInfo::Instance(); }
    UserFirstInfo& first() { return *UserFirstInfo::Instance(); }
    // Gives a request, its reply and the completion time to run. Without it a check would see the
    // state from before the reply.
    void settle() { eng->runFor(0.2); }

    // The user info as the start-up fetches it.
    void loadRecord(const std::string& body = kUserInfo) {
        answer(oldUrl(UrlKey::UserInfo), body);
        player().Init({});
        settle();
        ASSERT_NE(player().playerData(), nullptr);
    }
    // Needs at least one received request, since back() on an empty list is undefined.
    const engine::HttpRequest& last() const { return *routes.net->received().back(); }
    // The methods called on the host activity, in order.
    std::vector<std::string> activityCalls() const {
        std::vector<std::string> v;
        // rfind with position 0 matches at the start of the string alone, so this is a prefix
        // test. The prefix is 9 characters long, so "activity.jumpLogin" becomes "jumpLogin".
        for (auto& c : host->calls)
            if (c.rfind("activity.", 0) == 0) v.push_back(c.substr(9));
        return v;
    }
    // Returns a list of pairs instead of a map, so a comparison also catches a changed field order
    // or a repeated field.
    static Fields fieldsOf(const engine::HttpRequest& r) {
        Fields out;
        for (auto& f : r.fields()) out.emplace_back(f.name, f.value);
        return out;
    }
    template <class T>
    T* find(const std::string& path) {
        // Gives null when the object or the component is missing. The path lookup must also reach
        // inactive objects, because tests read the lightning icon and the Energon text while their
        // objects may be switched off.
        auto* o = eng->scenes().find(path);
        return o ? o->getComponent<T>() : nullptr;
    }
};

TEST_F(GrowthTest, EveryRequestSendsItsFieldsInOrderToItsEntry) {
    loadRecord();
    struct Case {
        const char* name;
        std::function<void()> send;
        std::string url;
        Fields fields;
    };
    // The expected tokens show the source: GetUserInfo and getLoginFrequency send the stored
    // token, reqData sends the one it is given, and the other calls send the record's. Numbers are
    // sent as short text without padding, so 10 gives "10", 20.5 gives "20.5" and 99.72222f gives
    // "99.72222".
    const std::vector<Case> cases = {
        {"user info", [&] { player().GetUserInfo({}); }, oldUrl(UrlKey::UserInfo), {{"token", "tok-store"}}},
        {"refresh", [&] { player().refreshPlayerInfo(); }, oldUrl(UrlKey::UserInfo), {{"token", "tok-record"}}},
        {"all attributes",
         [&] { player().actPoint(10, 20.5f, -1, 0.2777778f, 100, 4); },
         oldUrl(UrlKey::UpdateAttr),
         {{"token", "tok-record"},
          {"hp", "10"},
          {"mp", "20.5"},
          {"sp", "-1"},
          {"op", "0.2777778"},
          {"ep", "100"},
          {"level", "4"}}},
        {"one attribute",
         [&] { player().actPoint("ep", 99.72222f); },
         oldUrl(UrlKey::UpdateAttr),
         {{"token", "tok-record"}, {"ep", "99.72222"}}},
        {"coin change",
         [&] { player().actPcoin(-3, 0); },
         oldUrl(UrlKey::UpdatePcoin),
         {{"token", "tok-record"}, {"pcoin", "-3"}, {"type", "0"}}},
        {"coins, token last",
         [&] { player().UpdatePcoins(2.5f, 0, {}); },
         oldUrl(UrlKey::UpdatePcoin),
         {{"pcoin", "2.5"}, {"type", "0"}, {"token", "tok-record"}}},
        {"behaviour",
         [&] { player().addBehavior(1, 2, 3, "ok"); },
         oldUrl(UrlKey::AddBehavior),
         {{"token", "tok-record"}, {"eventtype", "1"}, {"event", "2"}, {"mode", "3"}, {"result", "ok"}}},
        {"behaviour with memo",
         [&] { player().addBehaviorV2(1, 2, 3, "ok", "note"); },
         oldUrl(UrlKey::AddBehavior),
         {{"token", "tok-record"},
          {"eventtype", "1"},
          {"event", "2"},
          {"mode", "3"},
          {"result", "ok"},
          {"memo", "note"}}},
        {"login frequency",
         [&] { player().getLoginFrequency({}); },
         newUrl(NewUrlKey::GetLoginFreq),
         {{"token", "tok-store"}}},
        {"user first",
         [&] { first().reqData("tok-given", {}); },
         newUrl(NewUrlKey::UserGetUserFirst),
         {{"token", "tok-given"}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is taken before each call because the list keeps growing over the cases and
        // already holds the request from loadRecord.
        size_t before = routes.net->received().size();
        c.send();
        settle();
        // Fatal, because without a new request last() would return the one from an earlier case
        // and the checks below would compare the wrong thing.
        ASSERT_EQ(routes.net->received().size(), before + 1);
        EXPECT_EQ(last().method(), engine::HttpMethod::Post);
        EXPECT_EQ(last().url(), c.url);
        EXPECT_EQ(fieldsOf(last()), c.fields);
    }
}

TEST_F(GrowthTest, ActPointV2ClampsHealthStaminaAndEnergyOnly) {
    loadRecord();
    struct Case {
        float in;
        const char* sent;
    };
    // The value -1 passes through unchanged, while other values are held to 0 through 100: -5 and
    // -0.5 both become 0, 150 becomes 100 and 42.5 stays. The -0.5 case proves that the exception
    // is for exactly -1 and not for every negative number.
    for (auto [in, sent] : {Case{-1, "-1"}, Case{-5, "0"}, Case{150, "100"}, Case{42.5f, "42.5"}, Case{-0.5f, "0"}}) {
        SCOPED_TRACE(in);
        player().actPointV2(in, in, in, in, in, 2);
        settle();
        // Field 0 is the token, followed by hp, mp, sp, op, ep and level, so the three clamped
        // values sit at 1, 2 and 5.
        auto f = fieldsOf(last());
        EXPECT_EQ(f[1], (std::pair<std::string, std::string>("hp", sent)));
        EXPECT_EQ(f[2].second, sent);  // mp
        EXPECT_EQ(f[5].second, sent);  // ep
        // The form that takes one named attribute must clamp in the same way as the form that
        // takes them all.
        player().actPointV2("hp", in);
        settle();
        EXPECT_EQ(fieldsOf(last())[1], (std::pair<std::string, std::string>("hp", sent)));
    }
    // sp and op get values outside 0 to 100 and must arrive as -5 and 150, which shows that they
    // are not clamped.
    player().actPointV2(-1, -1, -5, 150, -1, 6);
    settle();
    Fields expected{{"token", "tok-record"}, {"hp", "-1"}, {"mp", "-1"},  {"sp", "-5"},
                    {"op", "150"},           {"ep", "-1"}, {"level", "6"}};
    EXPECT_EQ(fieldsOf(last()), expected);
}

TEST_F(GrowthTest, AttributeAndCoinRepliesChangeTheRecordOnlyOnSuccess) {
    loadRecord();
    // Later replies are read through this reference, so the test depends on a write reply updating
    // the loaded record in place and not replacing it.
    auto& data = *player().playerData();
    int done = 0;
    std::vector<std::string> errors;

    // The failed reply carries an hp of its own, so the check that hp is still "73.2" proves that
    // data is ignored when the code is not 200.
    answer(oldUrl(UrlKey::UpdateAttr), R"({"code": 500, "msg": "busy", "data": {"hp": "1"}})");
    player().actPoint("hp", 1, [&] { ++done; });
    settle();
    EXPECT_EQ(data.hp, "73.2");
    EXPECT_EQ(done, 0);

    answer(
        oldUrl(UrlKey::UpdateAttr),
        R"({"code": 200, "data": {"hp": "100", "mp": "40", "sp": "3", "op": "12.5", "ep": "69.72222", "level": "4"}})");
    // Just hp is given a real value here, yet mp goes from "55.5" to "40" and level from "3" to
    // "4". The record takes what the backend returns, not what the caller passed.
    player().actPointV2(100, -1, -1, -1, -1, -1, [&] {
        EXPECT_EQ(player().playerData()->hp, "100");  // copied before the completion runs
        ++done;
    });
    settle();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(data.mp, "40");
    EXPECT_EQ(data.ep, "69.72222");
    EXPECT_EQ(data.level, "4");

    auto onError = [&](const std::string& msg) { errors.push_back(msg); };
    // The coin reply holds a bare number, which the record stores as the text "117".
    answer(oldUrl(UrlKey::UpdatePcoin), R"({"code": 200, "data": 117})");
    player().actPcoin(
        -3, 0, [&] { ++done; }, onError);
    settle();
    EXPECT_EQ(data.pcoin, "117");
    EXPECT_EQ(done, 2);

    answer(oldUrl(UrlKey::UpdatePcoin), R"({"code": 400, "msg": "P币不足"})");
    player().actPcoin(
        -500, 0, [&] { ++done; }, onError);
    // The route changes with no settle in between. The first request must already have its 400
    // reply by now, so exactly one error is expected. The second gets text that is not JSON and
    // runs neither callback.
    answer(oldUrl(UrlKey::UpdatePcoin), "<html>gateway</html>");
    player().actPcoin(
        -1, 0, [&] { ++done; }, onError);
    settle();
    EXPECT_EQ(data.pcoin, "117");
    EXPECT_EQ(done, 2);
    EXPECT_EQ(errors, std::vector<std::string>{"P币不足"});
}

TEST_F(GrowthTest, AWriteBeforeTheUserInfoWaitsOneFrameThenIsDropped) {
    // No user record has been loaded, so these writes have no record token to send.
    player().actPcoin(5, 0);
    player().actPointV2("hp", 100);
    eng->runFor(0.1);
    EXPECT_TRUE(routes.net->received().empty());

    // A record that arrives within that frame is used.
    player().actPcoin(5, 0);
    // Set after the call but before the engine runs, which puts the record in place while the
    // write is still waiting.
    player().playInfo = std::make_shared<Player_Vesk>();
    player().playInfo->data.token = "tok-late";
    eng->runFor(0.1);
    // One request, not three: the two writes dropped earlier are not sent once a record exists.
    ASSERT_EQ(routes.net->received().size(), 1u);
    EXPECT_EQ(fieldsOf(last())[0].second, "tok-late");
}

TEST_F(GrowthTest, UserFirstReplyIsReadLenientlyAndOnlyOnSuccess) {
    EXPECT_EQ(first().level, 1);  // before any reply
    // The reply names differ from the members: price fills pcoin, power fills energon, qiandao
    // fills hasSignIn and powerEat fills energonEat. Integer members drop the fraction, so both
    // "7.9" and 7.9 give 7, and "-0.5" gives 0.
    struct Case {
        const char* name;
        const char* data;
        int level, energon, hasSignIn, energonEat;
        float pcoin, levelUp;
    };
    const Case cases[] = {
        {"numbers in text",
         R"({"level": 3, "price": "12.5", "power": "7.9", "qiandao": 1, "levelUp": "40", "powerEat": "3"})", 3, 7, 1, 3,
         12.5f, 40},
        {"plain numbers", R"({"level": 2, "price": 8, "power": 7.9, "qiandao": 0, "levelUp": 62.5, "powerEat": 3})", 2,
         7, 0, 3, 8, 62.5f},
        {"negative fraction truncates toward zero",
         R"({"level": 1, "price": "0", "power": "-0.5", "qiandao": 0, "levelUp": 0, "powerEat": 0})", 1, 0, 0, 0, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(newUrl(NewUrlKey::UserGetUserFirst), std::string(R"({"code": 200, "msg": "", "data": )") + c.data + "}");
        int done = 0;
        first().reqData("t", [&] { ++done; });
        settle();
        EXPECT_EQ(done, 1);
        EXPECT_EQ(first().level, c.level);
        EXPECT_EQ(first().energon, c.energon);
        EXPECT_EQ(first().hasSignIn, c.hasSignIn);
        EXPECT_EQ(first().energonEat, c.energonEat);
        EXPECT_FLOAT_EQ(first().pcoin, c.pcoin);
        EXPECT_FLOAT_EQ(first().levelUp, c.levelUp);
    }

    // A failed reply changes nothing and runs no completion.
    answer(newUrl(NewUrlKey::UserGetUserFirst), R"({"code": 500, "data": {"level": 5, "powerEat": 4}})");
    int done = 0;
    first().reqData("t", [&] { ++done; });
    settle();
    EXPECT_EQ(done, 0);
    // The last case above left level at 1, and the failed reply offered 5, so 1 means that nothing
    // was copied.
    EXPECT_EQ(first().level, 1);
}

TEST_F(GrowthTest, UserInfoTurnsToLoginOnAnInvalidTokenOrNone) {
    int done = 0;
    // "-200" anywhere in an otherwise valid record.
    std::string body = kUserInfo;
    // The 4 is the length of "m1" with its quotes. The code in the body stays 200 and the JSON
    // stays valid, yet the reply still counts as an invalid token because of the member id.
    body.replace(body.find("\"m1\""), 4, "\"m-200\"");
    answer(oldUrl(UrlKey::UserInfo), body);
    player().Init([&] { ++done; });
    settle();
    EXPECT_EQ(activityCalls(), std::vector<std::string>{"jumpLogin"});
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(player().playInfo);
    EXPECT_TRUE(logs->contains("token is vaild,will be turn to login scene"));

    GlobalConfig::Instance()->SetToken("");
    size_t sent = routes.net->received().size();
    player().GetUserInfo([&] { ++done; });
    settle();
    // Host calls add up over the test, so the second entry is the one made by the call without a
    // token.
    EXPECT_EQ(activityCalls(), (std::vector<std::string>{"jumpLogin", "jumpLogin"}));
    EXPECT_EQ(routes.net->received().size(), sent);  // nothing asked without a token
    EXPECT_EQ(done, 0);
}

TEST_F(GrowthTest, UserRecordKeepsAttributesAsTextsAndSurvivesAnUnreadableReply) {
    int done = 0;
    answer(oldUrl(UrlKey::UserInfo), kUserInfo);
    player().Init([&] { ++done; });
    // Checked before the engine runs, so the empty object comes from Init itself and not from a
    // reply.
    EXPECT_TRUE(player().loginFreq.is_object() && player().loginFreq.empty());
    settle();
    ASSERT_EQ(done, 1);
    const PlayerData& d = *player().playerData();
    EXPECT_EQ(d.hp, "73.2");
    EXPECT_EQ(d.mp, "55.5");
    EXPECT_EQ(d.op, "12.5");
    EXPECT_EQ(d.ep, "70");
    EXPECT_EQ(d.level, "3");
    EXPECT_EQ(d.pcoin, "120");
    EXPECT_EQ(d.token, "tok-record");
    EXPECT_EQ(d.realName, "小明");
    EXPECT_EQ(d.h5list.at(0).type, 2);
    // Loading a record must not overwrite the stored token with the record's own.
    EXPECT_EQ(GlobalConfig::Instance()->GetToken(), "tok-store");
    // Holds the shared pointer itself, so the comparison below proves that the same object is
    // still in use and not an equal copy.
    auto kept = player().playInfo;

    // A record of the wrong shape, and a reply that is not JSON at all.
    for (const char* bad :
         {R"({"code": 200, "data": {"hp": "1", "token": "tok-new", "h5list": "none"}})", "Bad Gateway"}) {
        SCOPED_TRACE(bad);
        said.clear();
        answer(oldUrl(UrlKey::UserInfo), bad);
        player().GetUserInfo([&] { ++done; });
        settle();
        EXPECT_EQ(said, std::vector<std::string>{"信息更新失败,建议重启程序~"});
        EXPECT_EQ(player().playInfo, kept);
        EXPECT_EQ(done, 1);
    }
    // The token from a refused record must not leak into the log.
    EXPECT_FALSE(logs->contains("tok-new"));
}

TEST_F(GrowthTest, RefreshUpdatesThePanelsAndDropsAnInvalidTokenReply) {
    loadRecord();
    std::string body = kUserInfo;
    // The lengths 6 and 4 count the quotes around the old values. An hp of 150 is above the full
    // bar, and an ep of 20 differs from the loaded 70.
    body.replace(body.find("\"73.2\""), 6, "\"150\"");
    body.replace(body.find("\"70\""), 4, "\"20\"");
    answer(oldUrl(UrlKey::UserInfo), body);
    std::string seenHp;
    player().refreshPlayerInfo([&](const PlayerData& d) { seenHp = d.hp; });
    settle();
    // The record keeps 150 as sent. The limit applies to the slider alone, which shows 1.0, while
    // mp 55.5 shows 0.555 and ep 20 shows 0.2.
    EXPECT_EQ(seenHp, "150");
    auto* mini = find<MiniPlayerInfoPanel>("CharacterPrefab/Canvas/MiniPlayerInfoPanel");
    ASSERT_NE(mini, nullptr);
    EXPECT_FLOAT_EQ(engine::alive(mini->hp)->value(), 1.0f);  // at most full
    EXPECT_FLOAT_EQ(engine::alive(mini->mp)->value(), 0.555f);
    // The panel shows realName, not the userName "kid01".
    EXPECT_EQ(engine::alive(mini->userName)->text(), "小明");
    EXPECT_FLOAT_EQ(find<engine::Slider>("CharacterPrefab/Canvas/EPPanel/ep")->value(), 0.2f);

    // Without the panels in the scene the refresh still takes the record.
    eng->scenes().find("CharacterPrefab")->setActive(false);
    answer(oldUrl(UrlKey::UserInfo), kUserInfo);
    player().refreshPlayerInfoForOut();
    settle();
    EXPECT_EQ(player().playerData()->hp, "73.2");
    // The hidden panel keeps its old 1.0 although the record now says 73.2, which would show as
    // 0.732.
    EXPECT_FLOAT_EQ(engine::alive(mini->hp)->value(), 1.0f);

    // An invalid-token reply would blank the record; it is dropped instead.
    answer(oldUrl(UrlKey::UserInfo), R"({"code": -200, "msg": "-200"})");
    int done = 0;
    player().refreshPlayerInfo([&](const PlayerData&) { ++done; });
    settle();
    EXPECT_EQ(done, 0);
    EXPECT_EQ(player().playerData()->token, "tok-record");
}

// The writes and the refresh only drop a reply that says the token went elsewhere, and say so.
TEST_F(GrowthTest, AnInvalidTokenReplyToACallerThatDropsItIsLogged) {
    loadRecord();
    // Compared with the log character for character, so the callers must log the reply text as
    // received, after their own name and ">>>".
    const std::string refused = R"({"code": -200, "data": null, "msg": "token invalid"})";
    struct Case {
        const char* caller;
        UrlKey key;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"refreshPlayerInfo", UrlKey::UserInfo, [&] { player().refreshPlayerInfo(); }},
        {"actPoint", UrlKey::UpdateAttr, [&] { player().actPoint("hp", 1); }},
        {"addBehavior", UrlKey::AddBehavior, [&] { player().addBehavior(1, 2, 0, "ok"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        answer(oldUrl(c.key), refused);
        // Forgets the host calls of the previous case, so the check for no login jump covers this
        // caller alone.
        host->clear();
        c.call();
        settle();
        EXPECT_TRUE(logs->contains(std::string(c.caller) + ">>>" + refused));
        EXPECT_EQ(player().playerData()->hp, "73.2");
        EXPECT_EQ(player().playerData()->token, "tok-record");
        EXPECT_TRUE(activityCalls().empty()) << "no way to the login from here";
    }
}

TEST_F(GrowthTest, LoginFrequencyReplaysItsDataOnlyOnSuccess) {
    int done = 0;
    // The 404 is the code inside the body; the HTTP reply itself succeeds. The is_dk value must
    // therefore be refused because of the body's code.
    answer(newUrl(NewUrlKey::GetLoginFreq), R"({"code": 404, "data": {"is_dk": 9}})");
    player().getLoginFrequency([&] { ++done; });
    settle();
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(player().loginFreq.empty());

    answer(newUrl(NewUrlKey::GetLoginFreq),
           R"({"code": 200, "data": {"type": 2, "text": "早", "hp": "100", "is_dk": 1}})");
    player().getLoginFrequency([&] { ++done; });
    settle();
    EXPECT_EQ(done, 1);
    // The data object is kept with its JSON types, so is_dk compares as a number and text as a
    // string.
    EXPECT_EQ(player().loginFreq["is_dk"], 1);
    EXPECT_EQ(player().loginFreq["text"], "早");
}

TEST_F(GrowthTest, FanOutFillsTheWidgetsAndArmsIdleInteractionWhenSignedIn) {
    answer(
        newUrl(NewUrlKey::UserGetUserFirst),
        R"({"code": 200, "data": {"level": 3, "price": "12.5", "power": "7", "qiandao": 1, "levelUp": "40", "powerEat": 5}})");
    first().Init("tok-store");
    eng->runFor(1.2);  // reply, then the 1 s level bar

    // Armed with no delay and fired (this scene has no interaction controller to ask the backend).
    EXPECT_TRUE(logs->contains("WaitInteractMgr>>> no WaitInteractCtrl in the scene"));
    // qiandao is 1, so the sign-in must not be opened and the idle interaction starts instead.
    EXPECT_FALSE(logs->contains("SignInCtrl"));
    EXPECT_EQ(find<engine::Text>("MainCanvas/Energon/num/Text")->text(), "7");
    // The scene starts with this bar at 0, the lightning icon inactive and the level bar at 1, so
    // each check below sees a change made by the reply. A levelUp of 40 ends as a fill of 0.4.
    EXPECT_FLOAT_EQ(find<engine::Image>("MainCanvas/Energon/icon_bar")->fillAmount(), 1.0f);
    EXPECT_TRUE(eng->scenes().find("MainCanvas/Energon/icon_lightning")->activeSelf());
    EXPECT_EQ(find<engine::Text>("MainCanvas/Level/level/Text")->text(), "3");
    EXPECT_FLOAT_EQ(find<engine::Image>("MainCanvas/Level/bar")->fillAmount(), 0.4f);
    EXPECT_EQ(find<engine::Text>("MainCanvas/Coin/Text")->text(), "12.5");
}

TEST_F(GrowthTest, FanOutOpensTheSignInAndHidesFeedingDuringTheExperiencePeriod) {
    // Added before Init, so the experience period is already in force when the reply reaches the
    // widgets.
    engine::GameObject::create("ExpTime")->addComponent<ExpTimeMgr>();
    answer(
        newUrl(NewUrlKey::UserGetUserFirst),
        R"({"code": 200, "data": {"level": 4, "price": 3, "power": "2", "qiandao": 0, "levelUp": 10, "powerEat": 2}})");
    first().Init("tok-store");
    eng->runFor(1.2);

    EXPECT_EQ(SignInCtrl::Instance()->level, 4);
    EXPECT_TRUE(logs->contains("sign-in for level 4 not shown"));  // said plainly, not faked
    // With qiandao 0 the sign-in takes the place of the idle interaction, so the timer must not
    // have fired.
    EXPECT_FALSE(logs->contains("WaitInteractMgr>>> no WaitInteractCtrl in the scene"));
    EXPECT_FALSE(eng->scenes().find("MainCanvas/Energon")->activeSelf());
    // The text is still the "0" authored in the scene although the reply says 2, so the hidden
    // widget was not filled. Level and coins are filled as usual.
    EXPECT_EQ(find<engine::Text>("MainCanvas/Energon/num/Text")->text(), "0");
    EXPECT_EQ(find<engine::Text>("MainCanvas/Level/level/Text")->text(), "4");
    EXPECT_FLOAT_EQ(find<engine::Image>("MainCanvas/Level/bar")->fillAmount(), 0.1f);
    EXPECT_EQ(find<engine::Text>("MainCanvas/Coin/Text")->text(), "3");
}

TEST_F(GrowthTest, IdleTimerHonoursItsBlockAndTheGameState) {
    // The engine does not run in this test, so the 5 second timer cannot fire and isInvoking tells
    // whether it was armed.
    auto& wait = *WaitInteractMgr::Instance();
    wait.askToInvokeWaitInteract(5);
    EXPECT_TRUE(wait.isInvoking("waitInteract"));
    wait.cancelWaitInteractFun();
    EXPECT_FALSE(wait.isInvoking("waitInteract"));

    // The earlier timer was cancelled first, so a pending call found here could come from the
    // blocked request alone.
    wait.askToSetBlock(true);
    wait.askToInvokeWaitInteract(5);
    EXPECT_FALSE(wait.isInvoking("waitInteract"));

    // Voice mode neither arms the timer nor changes the block.
    GlobalConfig::Instance()->changeGameState(GameState::WAKEUP);
    wait.askToSetBlock(false);
    EXPECT_TRUE(wait.block);
    GlobalConfig::Instance()->changeGameState(GameState::NORMAL);
    // The block has to be lifted in the normal state, where the change takes effect. Otherwise the
    // last check could pass because of the block and would prove nothing about voice mode.
    wait.askToSetBlock(false);
    GlobalConfig::Instance()->changeGameState(GameState::WAKEUP);
    wait.askToInvokeWaitInteract(5);
    EXPECT_FALSE(wait.isInvoking("waitInteract"));
}

}  // namespace
