/*
 * Runs the start-up step of the app's managers one by one against a recording host and an
 * in-process backend, and checks what each leaves behind when its inputs are present, damaged or
 * absent. The shared fixture builds an engine with an empty main scene. A test then registers
 * replies, adds the component, calls its Init and lets some frames pass before it looks at the
 * state, the log and the requests. Tests that go through a table of cases either restart the
 * engine or clear the stored state, so that one case can't satisfy the next. Shake detection,
 * background switching and the spectrum bars are also followed beyond Init, frame by frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../engine/support/TempDir.h"
#include "app/character/AITalkSheets.h"
#include "app/character/ShakePhoneMgr.h"
#include "app/character/TouchManager.h"
#include "app/conversation/AndroidMcroPhoneMgr.h"
#include "app/conversation/BaiduWakeUp.h"
#include "app/conversation/YiyanUIMgr.h"
#include "app/conversation/YoudaoTtsManager.h"
#include "app/frame/AppConfig.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/MusicManeger.h"
#include "app/routine/SwitchBGController.h"
#include "app/routine/SwitchBGMgr.h"
#include "app/routine/Visualizer.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/host/HostBridge.h"
#include "engine/host/HostInterface.h"
#include "engine/log/MemoryLogSink.h"
#include "engine/net/InProcessTransport.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/RouteTable.h"
#include "tests/support/TestApp.h"

using namespace pibo;
using engine::GameObject;
using engine::InProcessReply;

namespace {

const std::string kBackend = "http://backend.test";
// The config folder of the source tree, so tests that start from it read the authored assets.
const std::string kSourceConfig = std::string(PIBO_SOURCE_DIR) + "/config";
const char* kActivityClass = "com.unity3d.player.UnityPlayer";

// The code inside the body is separate from the HTTP status: the cases with status 500 still carry
// 200 here, so they show that the status alone is enough to reject a reply.
std::string envelope(const Json& data) { return Json{{"code", 200}, {"data", data}, {"msg", ""}}.dump(); }

class InitialisersTest : public ::testing::Test, protected pibo::test::TestApp {
protected:
    // Lives in the fixture and not in the engine, so registered replies stay in place when start()
    // is called again within a test.
    pibo::test::RouteTable routes;
    GameObject* canvas = nullptr;

    void SetUp() override { start(kSourceConfig); }

    // A fresh engine on `configDir` with an empty main scene holding "MainCanvas"; the host has
    // no plug-in classes unless a test gives some.
    void start(const std::string& configDir) {
        // An engaged but empty set, meaning that no class exists, which differs from leaving the
        // optional unset.
        host->plugins.emplace();
        Options o;
        o.configDir = configDir;
        o.dataDir = false;
        o.transport = routes.transport();
        startEngine(std::move(o));
        // The two hosts get different addresses, so a request sent to the wrong one does not match
        // a reply registered by answer().
        AppConfig::Instance()->loadJson({{"hosts", {{"main", kBackend}, {"second", kBackend + "/2"}}}});
        eng->scenes().createScene("officalScene");
        // Created after the scene so that it belongs to it. Each start() replaces this pointer,
        // and objects made before the restart must not be used afterwards.
        canvas = GameObject::create("MainCanvas").get();
    }

    // The reply is captured by value and given to each request for that address. A second call for
    // the same path replaces the first, which the case loops rely on.
    void answer(const std::string& path, InProcessReply reply) {
        routes[kBackend + path] = [reply](const engine::HttpRequest&) { return reply; };
    }
    template <class T>
    T* add(const std::string& name, GameObject* parent = nullptr) {
        // The scene keeps the object; the caller gets a plain pointer that is valid as long as the
        // object lives.
        return GameObject::create(name, parent)->addComponent<T>();
    }
    // Replies arrive while frames run, so a test has to call this before it checks what a request
    // brought.
    void settle() { eng->runFor(0.2); }
    bool logged(const std::string& fragment) const { return logs->contains(fragment); }
};

// A config folder with the authored reaction lines and, when asked, the two conversation templates.
struct ConfigCopy {
    TempDir dir;
    explicit ConfigCopy(bool withTemplates) {
        // copy_file does not create missing parent folders.
        std::filesystem::create_directories(dir.file("assets"));
        std::filesystem::copy_file(kSourceConfig + "/assets/AITalkSheets.json", dir.file("assets/AITalkSheets.json"));
        if (withTemplates) {
            // The smallest templates the tests need: the bubble has a "Text" child because a test
            // looks for it.
            dir.write("resources/Prefabs/AI/Cantalk.json", R"({"name": "Cantalk", "children": [{"name": "Text"}]})");
            dir.write("resources/Prefabs/AI/yiyan.json", R"({"name": "yiyan"})");
        }
    }
};

// ---- YoudaoTtsManager ------------------------------------------------------------------------

class YoudaoTest : public InitialisersTest {
protected:
    void SetUp() override {
        InitialisersTest::SetUp();
        // The keys are static and outlive the engine, so values left by an earlier test could make
        // a failed fetch look successful.
        YoudaoTtsManager::APP_KEY.clear();
        YoudaoTtsManager::APP_SECRET.clear();
    }
    void TearDown() override {
        // Takes the fetched values off the log's masking list again, so that the masking does not
        // carry over into other tests.
        engine::Log::removeSecret(YoudaoTtsManager::APP_KEY);
        engine::Log::removeSecret(YoudaoTtsManager::APP_SECRET);
    }
};

TEST_F(YoudaoTest, KeysComeFromTheBackendAndNeverReachTheLog) {
    // An unrelated entry comes first and the secret key precedes the app id, so the values must be
    // picked by tag and not by position.
    answer("/api.php/Index/getYDInfo",
           InProcessReply::ok(envelope(Json::array({{{"only_tag", "youdao_other"}, {"value", "ignored-value"}},
                                                    {{"only_tag", "youdao_secret_key"}, {"value", "ydsecret-5f1c9a77"}},
                                                    {{"only_tag", "youdao_app_id"}, {"value", "ydapp-0c4e21"}}}))));
    add<YoudaoTtsManager>("YoudaoTtsManager")->Init();
    settle();

    // The request is checked before the keys: exactly one GET without fields.
    ASSERT_EQ(routes.net->received().size(), 1u);
    const auto& req = *routes.net->received()[0];
    EXPECT_EQ(req.method(), engine::HttpMethod::Get);
    EXPECT_EQ(req.url(), kBackend + "/api.php/Index/getYDInfo");
    EXPECT_TRUE(req.fields().empty());

    EXPECT_EQ(YoudaoTtsManager::APP_KEY, "ydapp-0c4e21");
    EXPECT_EQ(YoudaoTtsManager::APP_SECRET, "ydsecret-5f1c9a77");
    EXPECT_TRUE(logged(">>>get the yd_info success"));
    // The reply itself was not written anywhere...
    EXPECT_FALSE(logged("only_tag"));
    EXPECT_FALSE(logged("youdao_secret_key"));
    // ...and a line that slips the keys in later is masked.
    engine::Log::log("signing with ", YoudaoTtsManager::APP_KEY, "/", YoudaoTtsManager::APP_SECRET);
    // The line itself must be present. Otherwise the two checks below would also pass if the log
    // had dropped it altogether.
    EXPECT_TRUE(logged("signing with "));
    EXPECT_FALSE(logged("ydapp-0c4e21"));
    EXPECT_FALSE(logged("ydsecret-5f1c9a77"));
}

TEST_F(YoudaoTest, AFailedOrIncompleteReplyLeavesTheKeysEmpty) {
    // Half of the pair. Neither key may be taken from it, so the app id must stay empty although
    // the reply contains it.
    const Json onlyAppId = Json::array({{{"only_tag", "youdao_app_id"}, {"value", "ydapp-half-77"}}});
    struct Case {
        const char* name;
        InProcessReply reply;
    };
    // The wrong-shape case mixes a bare number, a tag that is not text and an entry without a
    // value; the parser has to pass over them without failing.
    const std::vector<Case> cases = {
        {"HTTP error", InProcessReply::withStatus(500, envelope(onlyAppId))},
        {"network error", InProcessReply::fail("Connection refused")},
        {"not JSON", InProcessReply::ok("<html>busy</html>")},
        {"no list", InProcessReply::ok(envelope(Json::object()))},
        {"entries of the wrong shape", InProcessReply::ok(envelope(Json::array(
                                           {1, {{"only_tag", 5}, {"value", "x"}}, {{"only_tag", "youdao_app_id"}}})))},
        {"secret missing", InProcessReply::ok(envelope(onlyAppId))},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The restart does not reset the static keys. Each case expects them to be empty at its
        // end, so a value that slipped in would show up here.
        start(kSourceConfig);
        logs->clear();
        answer("/api.php/Index/getYDInfo", c.reply);
        add<YoudaoTtsManager>("YoudaoTtsManager")->Init();
        settle();
        EXPECT_EQ(YoudaoTtsManager::APP_KEY, "");
        EXPECT_EQ(YoudaoTtsManager::APP_SECRET, "");
        EXPECT_TRUE(logged(">>>there is an error in getYdInfo..."));
        EXPECT_FALSE(logged("success"));
        // A rejected reply must not put the value it carried into the log either.
        EXPECT_FALSE(logged("ydapp-half-77"));
    }
}

// ---- AndroidMcroPhoneMgr ---------------------------------------------------------------------

TEST_F(InitialisersTest, RecorderInitHandsTheActivityToTheRecorderPlugin) {
    const std::string recorder = "com.kelvo.testmcro.CientBaiDuVoiceMainActivity";
    using Call = std::pair<std::string, engine::HostArgs>;
    // Reading the static field is recorded like a call, with no arguments.
    const Call field{std::string(kActivityClass) + ".currentActivity", {}};
    const Call getInstance{recorder + ".getInstance", {}};
    // The plug-in has to receive the very activity object that the field read returned.
    const Call initMro{recorder + ".InitMroTest", {engine::HostValue(host->activity)}};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<Call> calls;
        const char* line;
        bool instance;
    };
    // Each row stops the sequence at a different point: field read, getInstance, InitMroTest. The
    // expected calls show how far Init got, and nothing may be called after the step that failed.
    const std::vector<Case> cases = {
        {"plug-in present",
         [&] { host->plugins = {{recorder}}; },
         {field, getInstance, initMro},
         "和testmro交互成功!",
         true},
        {"no instance",
         [&] { host->plugins = host->noInstance = {recorder}; },
         {field, getInstance},
         "Mrotest class ini failure",
         false},
        {"no plug-in class", [] {}, {field, getInstance}, "AndroidMcroPhoneMgr>>>init failed", false},
        {"plug-in init fails",
         [&] {
             host->plugins = {{recorder}};
             host->failing = {"InitMroTest"};
         },
         {field, getInstance, initMro},
         "AndroidMcroPhoneMgr>>>init failed",
         true},
        {"no host", [&] { eng->host().uninstall(); }, {}, "AndroidMcroPhoneMgr>>>init failed", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        *host = RecordingHost{};
        // The host was just reset, which drops recorded calls and arranged failures. start() has
        // to follow because it empties the plug-in set, and arrange() comes last so that its
        // changes are not undone.
        start(kSourceConfig);
        c.arrange();
        auto* mgr = AndroidMcroPhoneMgr::Instance();
        mgr->Init();
        std::vector<Call> calls;
        for (size_t i = 0; i < host->calls.size(); ++i) calls.emplace_back(host->calls[i], host->args[i]);
        EXPECT_EQ(calls, c.calls);
        EXPECT_TRUE(logged(c.line));
        // The success line must appear in the first case and be absent from the other four.
        EXPECT_EQ(logged("和testmro交互成功!"), std::string(c.line) == "和testmro交互成功!");
        // The instance is kept even when InitMroTest fails, since it was obtained before that
        // call.
        EXPECT_EQ(mgr->m_Android.has_value(), c.instance);
        EXPECT_EQ(mgr->jc, recorder);
        EXPECT_FALSE(mgr->fileNameTem.has_value());
    }
}

// ---- YiyanUIMgr ------------------------------------------------------------------------------

TEST_F(InitialisersTest, StreamingChatInitCreatesTheControllerAndLoadsThePopupTemplate) {
    // The first half has both templates and the second has none, so the same Init is seen with and
    // without its popup.
    ConfigCopy cfg(true);
    start(cfg.dir.path());
    auto* yiyan = add<YiyanUIMgr>("YiyanUIMgr");
    yiyan->Init();
    ASSERT_NE(yiyan->yiyanController, nullptr);
    EXPECT_TRUE(yiyan->yiyanController->_temStreamCBList.empty());
    EXPECT_EQ(yiyan->time_, 0);
    ASSERT_EQ(yiyan->yiyan.resource, "Prefabs/AI/yiyan");
    // Creating a copy shows that the stored reference can really be used, beyond having the right
    // path.
    auto popup = engine::instantiate(yiyan->yiyan, canvas);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->name(), "yiyan");
    // Init only prepares objects; it must not contact the backend.
    EXPECT_TRUE(routes.net->received().empty());

    ConfigCopy bare(false);
    start(bare.dir.path());
    yiyan = add<YiyanUIMgr>("YiyanUIMgr");
    yiyan->Init();
    // The missing template costs only the popup: the controller is created all the same and the
    // reference stays empty.
    EXPECT_NE(yiyan->yiyanController, nullptr);
    EXPECT_TRUE(yiyan->yiyan.empty());
    EXPECT_TRUE(logged("YiyanUIMgr>>>Init: the super-brain popup Prefabs/AI/yiyan could not be loaded"));
}

// ---- AITalkSheets ----------------------------------------------------------------------------

TEST_F(InitialisersTest, ReactionTableHoldsEveryAuthoredKeyKeywordAndGreeting) {
    auto* sheets = AITalkSheets::Instance();
    sheets->Init();
    // Key, number of lines, first line, last line.
    struct Row {
        int key;
        size_t count;
        const char* first;
        const char* last;
    };
    const std::vector<Row> rows = {
        {1, 5, "你不要淘气", "不可以碰小P头，这是不礼貌的哦"},
        {2, 4, "我很乐意和你玩", "今天我们玩点什么"},
        {3, 4, "我有点难过", "我现在很痛"},
        {4, 1, "别吓我", "别吓我"},
        {21, 4, "想做点什么", "弯一个"},
        {22, 5, "我在学跳舞呢", "小朋友，你要和我握手吗"},
        {23, 4, "这是我的腿部吗", "快看啊，我能又走又转吶"},
        {31, 4, "动起来吧", "我在练习"},
        {32, 5, "1234，快来试试", "小朋友，你要和我握手吗"},
        {33, 4, "谁说小个子跳不来的", "我能抬起来"},
        {41, 4, "看看我的江南style", "扭动起来吧"},
        {42, 5, "布鲁克林战斗舞", "小朋友，你要和我握手吗"},
        {43, 4, "开腿，背转，绕腿，跳转，完成", "霹雳霹雳，回旋直升机"},
        {51, 4, "跟着我的嘻哈打节拍", "跟着我一起摇摆"},
        {52, 5, "听过闻鸡起舞的由来吗", "小朋友，你要和我握手吗"},
        {53, 4, "甩个空中定格吧", "转转转转转~弹弹弹弹弹！"},
    };
    // Equal sizes together with a successful lookup of each row rule out extra keys in the table.
    ASSERT_EQ(sheets->AITalkMap.size(), rows.size());
    for (auto& r : rows) {
        SCOPED_TRACE(r.key);
        auto it = sheets->AITalkMap.find(static_cast<AITalkKey>(r.key));
        ASSERT_NE(it, sheets->AITalkMap.end());
        // Fatal on a mismatch, because front() and back() below need a list that is not empty.
        ASSERT_EQ(it->second.size(), r.count);
        EXPECT_EQ(it->second.front(), r.first);
        EXPECT_EQ(it->second.back(), r.last);
    }
    EXPECT_EQ(sheets->GetSpeechRecogKeys(), (std::vector<std::string>{"做运动", "跳个舞"}));
    EXPECT_EQ(sheets->GetBaiduWakeupWords(),
              (std::vector<std::string>{"嗯嗯,我在呢", "找我有什么事吗", "嗯嗯,我在听呢", "嗯嗯,你说吧"}));
    // The authored file must load without a single complaint, so a damaged entry added later fails
    // here.
    EXPECT_EQ(logs->count(engine::LogLevel::Warning) + logs->count(engine::LogLevel::Error), 0u);
}

TEST_F(InitialisersTest, ReactionTableSkipsDamagedEntriesAndEmptiesOnAMissingAsset) {
    TempDir assets;  // a config folder of its own
    // Five of the six entries are bad: an unknown key, a name that does not belong to its key, an
    // empty list, an entry with no name and a number among its lines, and a plain string. Only key
    // 4 survives. The greetings are a string where a list is expected.
    assets.write("assets/AITalkSheets.json", R"({"AITalkMap": [
        {"key": 99, "name": "Head_Bored", "lines": ["x"]},
        {"key": 2, "name": "Head_Sad", "lines": ["wrong name"]},
        {"key": 3, "name": "Head_Sad", "lines": []},
        {"key": 21, "lines": ["ok", 7]},
        "not an entry",
        {"key": 4, "name": "Head_Fear", "lines": ["别吓我"]}],
      "SpeechRecogKeys": ["做运动"],
      "BaiduWakeupWords": "嗯嗯"})");
    start(assets.path());
    auto* sheets = AITalkSheets::Instance();
    sheets->Init();
    ASSERT_EQ(sheets->AITalkMap.size(), 1u);
    EXPECT_EQ(sheets->AITalkMap.at(AITalkKey::Head_Fear), std::vector<std::string>{"别吓我"});
    // Each list is judged on its own: the keywords load although the greetings are unusable.
    EXPECT_EQ(sheets->GetSpeechRecogKeys(), std::vector<std::string>{"做运动"});
    EXPECT_TRUE(sheets->GetBaiduWakeupWords().empty());
    EXPECT_EQ(logs->count(engine::LogLevel::Warning), 5u);
    EXPECT_TRUE(logged("AITalkSheets>>>the asset has no usable \"BaiduWakeupWords\" list"));

    std::filesystem::remove(assets.file("assets/AITalkSheets.json"));
    // A second Init on the same object with the file gone must empty the tables and not keep the
    // lines from the first load.
    sheets->Init();
    EXPECT_TRUE(sheets->AITalkMap.empty());
    EXPECT_TRUE(sheets->GetSpeechRecogKeys().empty());
    EXPECT_TRUE(logged("AITalkSheets>>>Init failed, no reaction lines"));
}

// ---- BaiduWakeUp -----------------------------------------------------------------------------

TEST_F(InitialisersTest, VoiceModeInitTakesTheListsCreatesTheHiddenBubbleAndFetchesTheInterval) {
    ConfigCopy cfg(true);
    start(cfg.dir.path());
    answer("/api.php/Question/getBDRecognInterval", InProcessReply::ok(envelope(8)));
    // Has to run before the Init below, which takes its keyword and greeting lists from this
    // table.
    AITalkSheets::Instance()->Init();
    auto* wake = add<BaiduWakeUp>("BaiduWakeUp");
    EXPECT_FALSE(BaiduWakeUp::HasInstance());  // never registered on creation...
    EXPECT_EQ(BaiduWakeUp::Instance(), wake);  // ...but found in the scene
    // A value other than 0, so that the check after Init shows a real reset.
    wake->speechStatus = 2;
    wake->Init();

    EXPECT_EQ(wake->speechRecogKeysList, (std::vector<std::string>{"做运动", "跳个舞"}));
    EXPECT_EQ(wake->baiduWakeupWordsList, AITalkSheets::Instance()->GetBaiduWakeupWords());
    EXPECT_EQ(wake->speechStatus, 0);
    // alive() gives null for an object that no longer exists, so the stored reference is checked
    // before use.
    GameObject* bubble = engine::alive(wake->cantalk);
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->parent(), canvas);
    // The bubble is created under the canvas but must stay hidden until listening starts.
    EXPECT_FALSE(bubble->activeSelf());
    ASSERT_NE(bubble->find("Text"), nullptr);
    EXPECT_NE(wake->gameObject()->scene(), &eng->scenes().persistentScene());

    // Checked before any frame has run: the default of 5 holds until the reply brings 8.
    EXPECT_EQ(wake->startrecogntime, 5);
    settle();
    ASSERT_EQ(routes.net->received().size(), 1u);
    EXPECT_EQ(routes.net->received()[0]->method(), engine::HttpMethod::Get);
    EXPECT_EQ(routes.net->received()[0]->url(), kBackend + "/api.php/Question/getBDRecognInterval");
    EXPECT_TRUE(routes.net->received()[0]->fields().empty());
    EXPECT_EQ(wake->startrecogntime, 8);
    // Voice mode stays off: the wake-word engine and the recogniser are left alone.
    EXPECT_TRUE(host->calls.empty());
    EXPECT_FALSE(wake->isOpen());
    EXPECT_EQ(GlobalConfig::Instance()->gameState(), GameState::NORMAL);
}

TEST_F(InitialisersTest, VoiceModeInitKeepsTheDefaultIntervalWhenTheReplyHasNone) {
    struct Case {
        const char* name;
        InProcessReply reply;
    };
    // The interval must be a whole number that fits. Text "9" is not converted, 2.5 is not
    // rounded, and 10000000000 lies beyond the 32-bit limit of 2147483647. The 500 reply holds a
    // usable 9 that must be ignored.
    const std::vector<Case> cases = {
        {"HTTP error", InProcessReply::withStatus(500, envelope(9))},
        {"network error", InProcessReply::fail("Connection reset")},
        {"not JSON", InProcessReply::ok("busy")},
        {"text", InProcessReply::ok(envelope("9"))},
        {"fraction", InProcessReply::ok(envelope(2.5))},
        {"too large", InProcessReply::ok(envelope(10000000000LL))},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This loop keeps one engine, so the log is cleared; otherwise the message of an earlier
        // case would satisfy the check.
        logs->clear();
        answer("/api.php/Question/getBDRecognInterval", c.reply);
        auto* wake = add<BaiduWakeUp>("BaiduWakeUp");
        wake->Init();
        settle();
        EXPECT_EQ(wake->startrecogntime, 5);
        EXPECT_TRUE(logged("BaiduWakeUp>>>GetBDRecognInerval"));
        // Removes the component before the next case adds its own, so no two of them share the
        // scene.
        wake->gameObject()->destroy();
    }
}

TEST_F(InitialisersTest, VoiceModeInitSaysWhatItCouldNotPrepare) {
    ConfigCopy cfg(false);  // no bubble template
    start(cfg.dir.path());
    answer("/api.php/Question/getBDRecognInterval", InProcessReply::ok(envelope(3)));
    auto* wake = add<BaiduWakeUp>("BaiduWakeUp");
    wake->Init();  // the reaction-line table was not loaded either
    settle();
    EXPECT_EQ(engine::alive(wake->cantalk), nullptr);
    EXPECT_TRUE(logged("BaiduWakeUp>>>Init: the listening bubble Prefabs/AI/Cantalk could not be created"));
    EXPECT_TRUE(logged("BaiduWakeUp>>>Init: the reaction-line table gave 0 keywords and 0 greetings"));
    // A value of 3 differs from the default 5, so it proves that the request was sent and read
    // despite the two failures above.
    EXPECT_EQ(wake->startrecogntime, 3);  // the rest of the start went on
}

// ---- ShakePhoneMgr and TouchManager ---------------------------------------------------------

class ShakeTest : public InitialisersTest {
protected:
    int shakes = 0;
    ShakePhoneMgr* shake = nullptr;

    // The callback only counts. The sensitivity is handed on unchanged, so limiting it to 0..1 is
    // left to the manager.
    void startShake(float sensitivity) {
        shake = add<ShakePhoneMgr>("ShakePhoneMgr");
        shake->InitAndStart([this] { ++shakes; }, sensitivity);
    }
    // One frame per reading of (x, y); the reading is taken at the end of the frame.
    void feed(const std::vector<std::pair<float, float>>& readings) {
        for (auto [x, y] : readings) {
            // The third axis stays constant, so only x and y can cause a shake.
            eng->device().setAcceleration(x, y, -0.3f);
            eng->tick(1.0 / 60);
        }
    }
};

TEST_F(ShakeTest, OnlyARiseAboveTheThresholdBetweenTwoFramesIsAShake) {
    struct Case {
        const char* name;
        float sensitivity;
        std::vector<std::pair<float, float>> readings;  // the first one is the baseline
        int shakes;
    };
    // A shake needs one axis to rise by more than the threshold within one frame. From -0.5 to 0.3
    // is 0.8 and counts, while two steps of 0.5 do not add up. In float arithmetic 0.8 - 0.1
    // equals 0.7 exactly, so that row tests "greater" against "greater or equal".
    const std::vector<Case> cases = {
        {"y rises by more than the threshold", 0.7f, {{0, 0}, {0, 0.8f}}, 1},
        {"x rises by more than the threshold", 0.7f, {{-0.5f, 0}, {0.3f, 0}}, 1},
        {"a rise of exactly the threshold", 0.7f, {{0, 0.1f}, {0, 0.8f}}, 0},
        {"a rise split over two frames", 0.7f, {{0, 0}, {0, 0.5f}, {0, 1.0f}}, 0},
        {"a fall of any size", 0.7f, {{0.5f, 0.5f}, {-1, -1}}, 0},
        {"held tilted when detection starts", 0.7f, {{0.9f, 0.9f}, {0.9f, 0.9f}}, 0},
        {"sensitivity 1.3 is 1: a rise of 0.95", 1.3f, {{0, 0}, {0, 0.95f}}, 0},
        {"sensitivity 1.3 is 1: a rise of 1.05", 1.3f, {{0, 0}, {0, 1.05f}}, 1},
        {"sensitivity below 0 is 0: any rise", -2.0f, {{0, 0}, {0.01f, 0}}, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each row, since the vibration count is compared with the shakes of that
        // row alone.
        start(kSourceConfig);
        shakes = 0;
        startShake(c.sensitivity);
        // Shows the limiting directly: 1.3 and -2 must both end up inside 0..1.
        EXPECT_GE(shake->Distance(), 0.0f);
        EXPECT_LE(shake->Distance(), 1.0f);
        feed(c.readings);
        EXPECT_EQ(shakes, c.shakes);
        // The phone vibrates once for each detected shake and not at all without one.
        EXPECT_EQ(eng->device().vibrationCount(), c.shakes);
    }
}

TEST_F(ShakeTest, AShakeIsFollowedByARestAndStopAndStartPairUp) {
    startShake(0.7f);
    EXPECT_TRUE(logged("ShakePhoneMgr/Start to Listen shake phone/"));
    feed({{0, 0}, {0, 0.8f}});
    EXPECT_EQ(shakes, 1);
    // The flag stays true for the whole rest and marks the time in which readings are ignored.
    EXPECT_TRUE(shake->isShake);
    EXPECT_TRUE(logged("ShakePhoneMgr/Shake .../"));
    // Four frames take about 0.067 s, so both rises fall inside the rest.
    feed({{0, 0}, {0, 0.8f}, {0, 0}, {0, 0.8f}});  // within the 0.1 s rest: not read
    EXPECT_EQ(shakes, 1);
    eng->runFor(0.1);
    EXPECT_FALSE(shake->isShake);
    // Starts again with a zero reading, which gives the rise that follows a low baseline.
    feed({{0, 0}, {0, 0.8f}});
    EXPECT_EQ(shakes, 2);

    // Lets the rest after the second shake run out first. Otherwise the silence below could come
    // from the rest and not from the stop.
    eng->runFor(0.2);
    shake->doStop();
    feed({{0, 0}, {0, 0.9f}, {0, 0}, {0, 0.9f}});
    EXPECT_EQ(shakes, 2);

    // Started twice without a stop in between: still one detection, and one stop ends it.
    shake->doStart();
    shake->doStart();
    // A second running task would report each shake twice and would survive a single stop.
    EXPECT_EQ(shake->runningTaskCount(), 1u);
    feed({{0, 0}, {0, 0.9f}});
    EXPECT_EQ(shakes, 3);
    eng->runFor(0.2);
    shake->doStop();
    feed({{0, 0}, {0, 0.9f}});
    EXPECT_EQ(shakes, 3);
}

TEST_F(ShakeTest, AShakeInTheMainSceneReachesTouchInputAndPiboSaysItIsDizzy) {
    auto* touch = add<TouchManager>("TouchManager");
    shake = add<ShakePhoneMgr>("ShakePhoneMgr");
    // The singleton is looked up when the shake happens and not when the callback is made.
    shake->InitAndStart([] { TouchManager::Instance()->advancedInput(AdvInputType::SHAKE); }, 0.7f);
    EXPECT_EQ(TouchManager::Instance(), touch);
    // One reading alone is only a baseline, so no input may arrive yet.
    feed({{0, 0}});
    EXPECT_FALSE(logged("TouchManager>>>advancedInput"));
    feed({{0, 0.9f}});
    EXPECT_TRUE(logged("TouchManager>>>advancedInput SHAKE"));
    // No conversation screen here: the line Pibo would say is logged instead.
    EXPECT_TRUE(
        logged("Player_Body_Collider_Controller>>> no conversation screen to say: 你想干什么呀，我快站不住了。") ||
        logged("Player_Body_Collider_Controller>>> no conversation screen to say: 啊啊啊~要晕要晕~快停下来！"));
}

// ---- SwitchBGMgr -----------------------------------------------------------------------------

class SwitchBGTest : public InitialisersTest {
protected:
    SwitchBGMgr* mgr = nullptr;
    engine::SettingsStore& store() { return eng->settings(); }
    void SetUp() override {
        InitialisersTest::SetUp();
        mgr = add<SwitchBGMgr>("SwitchBGMgr");
    }
    // Returns a reference to the shared sky material, so each call sees the one currently shown.
    static const std::shared_ptr<engine::Material>& sky() { return engine::AnimationSystem::current().skybox(); }
    std::optional<int> saved(const char* key) {
        // getInt would put its default in place of a missing key, so has() is asked first to tell
        // "never saved" from a saved value.
        if (!store().has(key)) return std::nullopt;
        return store().getInt(key, -100);
    }
};

TEST_F(SwitchBGTest, InitShowsTheSavedBackgroundAndSavesNothing) {
    struct Case {
        const char* name;
        std::optional<int> savedIndex;
        int shown;
    };
    // Valid indexes run from 0 to 15. Index 5 is the time-of-day sky, which depends on a level
    // that Init does not know yet, so 0 is shown for the time being.
    const std::vector<Case> cases = {
        {"nothing saved", std::nullopt, 0},
        {"background 7", 7, 7},
        {"the time-of-day sky shows 0 until the level is known", 5, 0},
        {"an index past the list", 16, 0},
        {"a negative index", -3, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one engine, so settings from the row before have to go.
        store().deleteAll();
        if (c.savedIndex) store().setInt("SkyBoxMaterial", *c.savedIndex);
        logs->clear();
        mgr->Init();
        ASSERT_NE(mgr->controller, nullptr);
        ASSERT_EQ(mgr->controller->BGMaterials.size(), 16u);
        EXPECT_EQ(mgr->controller->BGMaterials[15]->name(), "Materials/SwitchBG/15");
        ASSERT_EQ(mgr->controller->BGTypeMaterials.size(), 3u);
        EXPECT_EQ(mgr->controller->BGTypeMaterials[2]->name(), "Materials/SwitchBG/type/2");
        EXPECT_EQ(mgr->controller->index_, c.shown);
        // Even an unusable index stays as it was saved; falling back to 0 changes only what is
        // shown.
        EXPECT_EQ(saved("SkyBoxMaterial"), c.savedIndex);
        EXPECT_FALSE(saved("BgImgType").has_value());
        ASSERT_NE(sky(), nullptr);
        EXPECT_EQ(sky()->name(), "Materials/SwitchBG/" + std::to_string(c.shown));
    }
}

TEST_F(SwitchBGTest, RestoreShowsTheSavedBackgroundAsTheLevelAllows) {
    struct Case {
        const char* name;
        std::optional<int> index, type;
        int level;
        int shownIndex, shownType;
        const char* sky;
        std::optional<int> indexAfter, typeAfter;
    };
    // Types count from 1 and their materials from 0, so type 3 shows "type/2". At level 4 or
    // above, a missing or damaged type becomes 1 and is written back. Below level 4, background 0
    // is shown with type 0, but the saved 5 and 2 are kept, so the choice can return once the
    // level allows it.
    const std::vector<Case> cases = {
        {"time-of-day, type never saved, level 4", 5, 0, 4, 5, 1, "Materials/SwitchBG/type/0", 5, 1},
        {"time-of-day, type 3, level 5", 5, 3, 5, 5, 3, "Materials/SwitchBG/type/2", 5, 3},
        {"time-of-day, damaged type, level 4", 5, 9, 4, 5, 1, "Materials/SwitchBG/type/0", 5, 1},
        {"time-of-day, level 3: background 0, saved keys kept", 5, 2, 3, 0, 0, "Materials/SwitchBG/0", 5, 2},
        {"background 7 at level 2", 7, std::nullopt, 2, 7, 0, "Materials/SwitchBG/7", 7, std::nullopt},
        {"nothing saved", std::nullopt, std::nullopt, 4, 0, 0, "Materials/SwitchBG/0", std::nullopt, std::nullopt},
        {"an index past the list", 40, std::nullopt, 4, 0, 0, "Materials/SwitchBG/0", 40, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        store().deleteAll();
        if (c.index) store().setInt("SkyBoxMaterial", *c.index);
        if (c.type) store().setInt("BgImgType", *c.type);
        // Same order as at start-up: Init shows a first background, then restoreBg corrects it
        // once the level is known.
        mgr->Init();
        logs->clear();
        mgr->restoreBg(c.level);
        EXPECT_EQ(mgr->controller->index_, c.shownIndex);
        EXPECT_EQ(mgr->controller->type, c.shownType);
        ASSERT_NE(sky(), nullptr);
        EXPECT_EQ(sky()->name(), c.sky);
        EXPECT_EQ(saved("SkyBoxMaterial"), c.indexAfter);
        EXPECT_EQ(saved("BgImgType"), c.typeAfter);
    }
}

TEST_F(SwitchBGTest, TheTimeOfDayIconIsLockedBelowLevel4) {
    // No panel has been set yet, so the call has nothing to change and must say so.
    mgr->SetupIcon(4);
    EXPECT_TRUE(logged("SwitchBGMgr>>>SetupIcon: no time-of-day icon image"));

    GameObject* panel = GameObject::create("SwitchBG", canvas).get();
    GameObject* parent = panel;
    // Builds the nested path down to the icon. After the loop, parent is the object named "4",
    // which gets the image.
    for (const char* name : {"SwitchFrame", "SwitchBGIconPanel", "content", "4"})
        parent = GameObject::create(name, parent).get();
    auto* icon = parent->addComponent<engine::Image>();
    mgr->switchGO = panel->weak();
    // Levels 3 and 4 sit on both sides of the limit.
    const std::vector<std::pair<int, std::string>> cases = {{1, "Textures/SwitchBG/icons/4_lock"},
                                                            {3, "Textures/SwitchBG/icons/4_lock"},
                                                            {4, "Textures/SwitchBG/icons/4"},
                                                            {6, "Textures/SwitchBG/icons/4"}};
    for (auto& [level, sprite] : cases) {
        SCOPED_TRACE(level);
        mgr->SetupIcon(level);
        EXPECT_EQ(icon->sprite(), sprite);
    }
}

TEST_F(SwitchBGTest, WithMusicSwitchingEachBackgroundBringsItsClip) {
    store().setInt("SkyBoxMaterial", 7);
    // Set before Init, which reads it while showing the saved background.
    GlobalConfig::Instance()->isSwitchWithMusic = true;
    mgr->Init();
    // Without a music manager the background still switches and the missing music is only logged.
    EXPECT_TRUE(logged("SwitchBGController>>>no MusicManeger in the scene for the music of background 7"));

    GameObject* musicObj = GameObject::create("Music").get();
    auto* bgm = musicObj->addComponent<engine::AudioSource>();
    auto* music = musicObj->addComponent<MusicManeger>();
    // shared_from_this() returns the base type, so the pointer is cast back. The manager then
    // shares ownership with the object.
    music->sourceMusic = std::static_pointer_cast<engine::AudioSource>(bgm->shared_from_this());
    // One clip for each of the 16 backgrounds, in the same order, so background 7 picks "bgm7".
    for (int i = 0; i < 16; ++i) music->musicClips.push_back(engine::AudioClip::create("bgm" + std::to_string(i), 60));
    mgr->Init();
    ASSERT_NE(bgm->clip(), nullptr);
    EXPECT_EQ(bgm->clip()->name(), "bgm7");
    EXPECT_TRUE(bgm->isPlaying());

    GlobalConfig::Instance()->isSwitchWithMusic = false;
    // Stopped by hand first, so that the check after Init tells whether Init started it again. The
    // clip name is still there from the previous round.
    bgm->stop();
    mgr->Init();
    EXPECT_EQ(bgm->clip()->name(), "bgm7");
    EXPECT_FALSE(bgm->isPlaying());
}

// ---- Visualizer ------------------------------------------------------------------------------

TEST_F(InitialisersTest, StoryVisualiserInitBuildsItsBarsOnPibosVoiceAndHides) {
    GameObject* musicObj = GameObject::create("Music").get();
    auto* voice = GameObject::create("talk", musicObj)->addComponent<engine::AudioSource>();
    auto* music = musicObj->addComponent<MusicManeger>();
    music->talkMusic = std::static_pointer_cast<engine::AudioSource>(voice->shared_from_this());

    GameObject* bar = GameObject::create("bar", canvas).get();
    // The template is inactive, yet its copies must come out active, as checked below.
    bar->setActive(false);
    GameObject* visObj = GameObject::create("Visualizer", canvas).get();
    auto* vis = visObj->addComponent<Visualizer>();
    vis->imagePrefab.object = bar->weak();
    vis->Init();

    ASSERT_EQ(vis->cubes.size(), 60u);
    // The bars must be the only children, and they have to sit directly under the visualizer.
    ASSERT_EQ(visObj->childCount(), 60u);
    for (size_t i = 0; i < vis->cubes.size(); ++i) {
        GameObject* cube = engine::alive(vis->cubes[i]);
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(cube, visObj->child(i));  // creation order
        EXPECT_TRUE(cube->activeSelf());
    }
    EXPECT_EQ(vis->spectrumDatas.size(), 64u);
    EXPECT_EQ(vis->audioSource.lock().get(), voice);
    // Init hides the whole object, not the single bars, so showing it later takes one call.
    EXPECT_FALSE(visObj->activeSelf());

    // Restarting removes the scene built above, so both the bar template and the music manager are
    // absent. Init must still finish and hide the object.
    start(kSourceConfig);  // no music manager, no bar template
    GameObject* bare = GameObject::create("Visualizer", canvas).get();
    auto* empty = bare->addComponent<Visualizer>();
    empty->Init();
    EXPECT_TRUE(empty->cubes.empty());
    EXPECT_EQ(bare->childCount(), 0u);
    EXPECT_EQ(empty->audioSource.lock(), nullptr);
    EXPECT_FALSE(bare->activeSelf());
    EXPECT_TRUE(logged("Visualizer>>>Init: no bar template"));
    EXPECT_TRUE(logged("Visualizer>>>Init: no MusicManeger in the scene"));
}

// A pure tone centred on spectrum value k lifts bar showLen - 1 + k and its mirror showLen - k a
// tenth of the way to its height each frame; the other bars stay at the floor.
TEST_F(InitialisersTest, StoryVisualiserBarsFollowTheSpectrumOfTheSourcePlayed) {
    GameObject* bar = GameObject::create("bar", canvas).get();
    // The height of 5 is the floor that silent bars rest at, and the calculation below starts from
    // it.
    bar->addComponent<engine::RectTransform>()->setSizeDelta({5, 5});
    bar->setActive(false);
    GameObject* visObj = GameObject::create("Visualizer", canvas).get();
    auto* vis = visObj->addComponent<Visualizer>();
    vis->imagePrefab.object = bar->weak();
    vis->Init();
    // Init has hidden the object, so it is shown again before the bars are watched.
    visObj->setActive(true);
    auto* story = GameObject::create("story")->addComponent<engine::AudioSource>();
    auto toneAt = [](int k) {
        // Centred on value k of the 64 read: a 128-point transform at 22050 Hz.
        std::vector<float> v(22050 * 4);
        // The period is 128 / k samples, so a 128-sample window holds exactly k waves. For k = 10
        // that is about 1723 Hz. The amplitude is 0.25, and the clip lasts 4 s, longer than the 2
        // s run.
        for (size_t i = 0; i < v.size(); ++i) v[i] = float(0.25 * std::sin(2 * M_PI * k * double(i) / 128));
        return engine::AudioClip::fromSamples("tone", v, 1, 22050);
    };
    story->setClip(toneAt(10));
    story->play();
    vis->setAudioSource(story);
    // At a tenth of the remaining way per frame, 120 frames leave 0.9 to the power of 120, about
    // 0.000003 of the gap, so the bars have practically arrived.
    eng->runFor(2.0, 1.0 / 60);
    // Twice the amplitude of 0.25, applied to the range from 5 to 540: 5 + 0.5 * 535 = 272.5.
    const float lit = 5 + 2 * 0.25f * (540 - 5);
    for (int i = 0; i < 60; ++i) {
        // With 30 bars on each side, value 10 lights bar 29 + 10 = 39 and its mirror 30 - 10 = 20.
        const bool isTone = i == 29 + 10 || i == 30 - 10;
        EXPECT_NEAR(vis->barHeight(size_t(i)), isTone ? lit : 5, isTone ? 1 : 0.5) << "bar " << i;
    }
    // One frame moves a bar a tenth of the way: the tone moves to value 20.
    story->setClip(toneAt(20));
    story->play();
    eng->tick(1.0 / 60);
    // The gap is 267.5, so after one frame bar 49 has risen to 5 + 26.75 = 31.75 and bar 39 has
    // sunk to 272.5 - 26.75 = 245.75.
    EXPECT_NEAR(vis->barHeight(49), 5 + (lit - 5) * 0.1f, 1);
    EXPECT_NEAR(vis->barHeight(39), lit - (lit - 5) * 0.1f, 1);
    // Bar 10 mirrors bar 49, since 30 - 20 = 10 and 29 + 20 = 49. Exact equality is expected
    // because both show the same spectrum value.
    EXPECT_EQ(vis->barHeight(49), vis->barHeight(10));
    // Without a source the bars hold still.
    vis->setAudioSource(nullptr);
    // Read while bar 49 is still far from its target, so any further movement would show in the
    // comparison a second later.
    const float held = vis->barHeight(49);
    eng->runFor(1.0, 1.0 / 60);
    EXPECT_EQ(vis->barHeight(49), held);
}

}  // namespace
