// The microphone button: capture on the engine clock, the Baidu recognition request, the hand-over
// to a Tuling text turn, and what each failure of the recognition route leaves behind.
#include <openssl/evp.h>

#include <optional>

#include "app/conversation/AIImplement.h"
#include "app/frame/UIManager.h"
#include "app/routine/WaitInteractCtrl.h"
#include "engine/device/Device.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/EventTrigger.h"
#include "support/ConversationFixture.h"

namespace {

constexpr const char* kMic = "MainCanvas/MicButton/Mic";

// Base64 comes in groups of four characters, so any other length is refused at once.
// EVP_DecodeBlock counts padding as zero bytes and gives three bytes per group, so the padding has
// to be taken off by hand: "QQ==" gives n = 3 and pad = 2, which leaves one byte.
std::optional<std::string> decodeBase64(const std::string& text) {
    if (text.size() % 4) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

class CloudRecognitionTest : public ConversationFixture {
protected:
    // Text turns started since SetUp; it is not reset between the recordings of one test, so a
    // later recording waits for a higher count.
    int turns = 0;

    void SetUp() override {
        ConversationFixture::SetUp();
        // Replaces the hand-over, so recognised text is counted here and no chat request follows.
        // It runs after the base SetUp, and the lambda points at this fixture, so it must not be
        // called once the test object is gone.
        pibo::ToWord::state().tulingTextTurn = [this] { ++turns; };
    }
    pibo::ToWord* button() { return pibo::ToWord::Instance(); }
    engine::AudioSource* bgm() { return button()->bgm.lock().get(); }
    // An expired field gives a marker text instead of a crash, and the marker differs from the
    // empty string that some tests expect.
    std::string chatInput() {
        auto f = pibo::UIManager::Instance()->tuLinApi.lock();
        return f ? f->text() : "<no field>";
    }
    // The child holds the button for `seconds` of clock time.
    void hold(double seconds) {
        // A failed ASSERT in here leaves only hold(), not the test that called it; the caller goes
        // on and fails at its own wait.
        auto* trigger = object(kMic)->getComponent<engine::EventTrigger>();
        ASSERT_TRUE(trigger->pointerDown());
        runFor(seconds);
        ASSERT_TRUE(trigger->pointerUp());
    }
    size_t recognitionRequests() { return sentTo("/server_api").size(); }
};

TEST_F(CloudRecognitionTest, AHeldButtonSendsTheWholeClipWithEveryFieldAndTheTextGoesToTheChat) {
    const std::string standing = "24.pibodemo.2592000.0.282335-10000001";  // the demo services' standing token
    // Stored before the scene starts, so the token is there whenever the app first reads it. The
    // last check of the test relies on this: no token request may go out.
    eng->settings().setString("BaiduToken", standing);
    startMainScene();
    utterance("讲个故事");
    // One second at +0.5, one at -0.5: the conversion truncates 0.5 * 32767 to 16383.
    std::vector<float> sound(8000, 0.5f);
    sound.insert(sound.end(), 8000, -0.5f);
    eng->device().microphone().hear(sound, 8000);

    auto* trigger = object(kMic)->getComponent<engine::EventTrigger>();
    engine::GameObject* parent = object("MainCanvas/MicButton");
    // The press moves the button to the end of its siblings, so its place is kept here to check
    // that the release puts it back.
    const int place = parent->siblingIndex();
    ASSERT_TRUE(trigger->pointerDown());
    EXPECT_FLOAT_EQ(bgm()->volume(), 0.05f) << "the music is ducked while recording";
    EXPECT_TRUE(object("MainCanvas/MicButton/Block")->activeSelf());
    EXPECT_TRUE(object("MainCanvas/MicButton/Mic/RecordAnimation")->activeSelf());
    EXPECT_EQ(parent->siblingIndex(), int(parent->parent()->childCount()) - 1) << "on top while held";
    // The hold is a second longer than the sound, so the length reported below follows the hold
    // and not what was heard.
    runFor(3);
    ASSERT_TRUE(trigger->pointerUp());
    EXPECT_FLOAT_EQ(bgm()->volume(), 0.164f);
    EXPECT_FALSE(object("MainCanvas/MicButton/Block")->activeSelf());
    EXPECT_FALSE(object("MainCanvas/MicButton/Mic/RecordAnimation")->activeSelf());
    EXPECT_EQ(parent->siblingIndex(), place);
    EXPECT_EQ(button()->audioLength, 3);

    ASSERT_TRUE(runUntil([&] { return turns > 0; }));
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(pibo::ToWord::state().audioToString, "讲个故事");
    EXPECT_EQ(chatInput(), "讲个故事") << "the recognised text is the turn's input";

    auto reqs = sentTo("/server_api");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    // ordered_json keeps the keys as they stand in the request. Plain nlohmann::json would sort
    // them, and the check of the field order would mean nothing.
    auto body = nlohmann::ordered_json::parse(reqs[0].body);
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "rate", "channel", "token", "cuid", "len", "speech"}));
    EXPECT_EQ(body["format"], "wav");
    EXPECT_EQ(body["rate"], 8000);
    EXPECT_EQ(body["channel"], 1);
    EXPECT_EQ(body["token"], standing);
    EXPECT_EQ(body["cuid"], "11");
    // 60 s of 8000 samples at 2 bytes each make 960000. The length counts the raw bytes, not the
    // longer base64 text.
    EXPECT_EQ(body["len"], 960000) << "the clip always spans the button's 60 seconds";
    auto pcm = decodeBase64(body["speech"].get<std::string>());
    ASSERT_TRUE(pcm.has_value());
    ASSERT_EQ(pcm->size(), 960000u);
    // Samples are little-endian, low byte first: FF 3F gives 0x3FFF = 16383. The uint8_t casts
    // matter, because a negative char would be sign-extended and spoil the high byte.
    auto sample = [&](size_t i) { return int16_t(uint8_t((*pcm)[2 * i]) | uint8_t((*pcm)[2 * i + 1]) << 8); };
    EXPECT_EQ(sample(0), 16383);
    EXPECT_EQ(sample(7999), 16383);
    // -0.5 * 32767 is -16383.5, and cutting towards zero gives -16383; rounding down would give
    // -16384.
    EXPECT_EQ(sample(8000), -16383);
    EXPECT_EQ(sample(16000), 0) << "silence after what was heard";
    // The last sample of the clip: 960000 bytes / 2 - 1 = 479999.
    EXPECT_EQ(sample(479999), 0);
    EXPECT_TRUE(sentTo("/oauth/2.0/token").empty()) << "a stored token is used as it is";
}

TEST_F(CloudRecognitionTest, IdleInteractionWaitsForTheHoldAndItsAnswer) {
    startMainScene();
    // Puts a real chat request in place of the fixture's counter, because idle interaction is
    // armed again only after an answer has been spoken.
    pibo::ToWord::state().tulingTextTurn = [] { pibo::AIImplement::Instance()->GetTuLinApi(); };
    auto* idle = pibo::WaitInteractMgr::Instance();
    // An idle request can be pending in two places, as the manager's waitInteract or as the
    // controller's reqData, so both have to be quiet for it to count as cancelled.
    auto armed = [&] { return idle->isInvoking("waitInteract") || idle->ctrl()->isInvoking("reqData"); };
    idle->askToInvokeWaitInteract(0);
    runFor(1);
    // Without this the check after the press would pass even if nothing had been pending.
    ASSERT_TRUE(armed());
    utterance("讲个故事");
    eng->device().microphone().hear(std::vector<float>(8000, 0.3f), 8000);
    // Drops what was said during start-up, which would otherwise end the wait for "say" at once
    // and upset the final count of one.
    eng->events().clear();
    auto* trigger = object(kMic)->getComponent<engine::EventTrigger>();
    ASSERT_TRUE(trigger->pointerDown());
    EXPECT_FALSE(armed()) << "the press cancels the pending idle request";
    EXPECT_TRUE(idle->block);
    runFor(10);  // a hold longer than the idle delay
    ASSERT_TRUE(trigger->pointerUp());
    ASSERT_TRUE(runUntil([&] { return eng->events().count("say") > 0; }, 30));
    // The answer has only begun at this point, so the block must still hold.
    EXPECT_TRUE(idle->block);
    // Re-armed once the answer has been spoken, and no idle request came before.
    ASSERT_TRUE(runUntil(armed, 120));
    EXPECT_FALSE(idle->block);
    EXPECT_TRUE(sentTo("/apinew/WaitInteract").empty());
    EXPECT_EQ(eng->events().count("say"), 1u);
}

TEST_F(CloudRecognitionTest, WithoutAStoredTokenOneIsFetchedWithTheClientCredentials) {
    startMainScene();
    eng->device().microphone().hear(std::vector<float>(4000, 0.3f), 8000);
    hold(1);
    ASSERT_TRUE(runUntil([&] { return turns > 0; }));
    auto oauth = sentTo("/oauth/2.0/token");
    ASSERT_EQ(oauth.size(), 1u);
    // The fields are compared as dumped text, so their order counts as well as their names and
    // values.
    EXPECT_EQ(oauth[0].fields.dump(), nlohmann::ordered_json::parse(R"([["grant_type","client_credentials"],
        ["client_id","PiboDemoBaiduApiKey00000"],["client_secret","PiboDemoBaiduSecretKey0000000000"]])")
                                          .dump());
    auto body = nlohmann::ordered_json::parse(sentTo("/server_api").at(0).body);
    EXPECT_EQ(body["token"].get<std::string>().rfind("24.", 0), 0u) << body["token"];
    // The token sent to the recognition route is the one held in the shared state, which is what
    // lets the second recording do without another fetch.
    EXPECT_EQ(body["token"], pibo::ToWord::state().token);
    EXPECT_TRUE(engine::Engine::current().settings().getString("BaiduToken", "").empty())
        << "the token is kept in memory only";
    // The next recording reuses it.
    eng->device().microphone().hear(std::vector<float>(4000, 0.3f), 8000);
    hold(1);
    // The first recording already counted one turn, so the second is done when the count passes
    // one.
    ASSERT_TRUE(runUntil([&] { return turns > 1; }));
    EXPECT_EQ(sentTo("/oauth/2.0/token").size(), 1u);
}

TEST_F(CloudRecognitionTest, APhoneWithoutMicrophoneDucksAndRestoresTheMusicAndSendsNothing) {
    startMainScene();
    eng->device().microphone().setPresent(false);
    // Old text is put in the field so that the empty field checked at the end proves it was
    // cleared.
    pibo::UIManager::Instance()->tuLinApi.lock()->setText("old question");
    auto* trigger = object(kMic)->getComponent<engine::EventTrigger>();
    ASSERT_TRUE(trigger->pointerDown());
    EXPECT_FLOAT_EQ(bgm()->volume(), 0.05f);
    runFor(2);
    ASSERT_TRUE(trigger->pointerUp());
    EXPECT_FLOAT_EQ(bgm()->volume(), 0.164f);
    EXPECT_EQ(button()->audioLength, 10) << "no recording: the fallback length";
    // Gives a request time to go out before the count of zero is taken.
    runFor(1);
    EXPECT_EQ(recognitionRequests(), 0u);
    EXPECT_TRUE(logged("录音数据为空"));
    EXPECT_TRUE(object("MainCanvas/MicButton/Notice")->activeSelf());
    EXPECT_EQ(object("MainCanvas/MicButton/Notice/Text")->getComponent<engine::Text>()->text(),
              "网络不好\n请检查网络状态\n并重新打开~");
    EXPECT_EQ(chatInput(), "");
    EXPECT_EQ(turns, 0);
}

TEST_F(CloudRecognitionTest, WithoutThePermissionThePressShowsTheMicrophoneNotice) {
    startMainScene();
    eng->device().setPermission(engine::Device::kMicrophone, false);
    pibo::UIManager::Instance()->tuLinApi.lock()->setText("old question");
    auto* trigger = object(kMic)->getComponent<engine::EventTrigger>();
    // The button is not released in this test: the notice, the cleared field and the idle
    // microphone all have to follow from the press alone.
    ASSERT_TRUE(trigger->pointerDown());
    EXPECT_EQ(object("MainCanvas/MicButton/Notice/Text")->getComponent<engine::Text>()->text(),
              "麦克风\n没有打开喔\n请先打开录音权限");
    EXPECT_EQ(chatInput(), "");
    EXPECT_FALSE(eng->device().microphone().isRecording(""));
}

TEST_F(CloudRecognitionTest, EachFailureOfTheRecognitionRouteStartsNoTurnAndTheNextOneWorks) {
    startMainScene();
    // One way for the route to fail. heardCleared tells whether the last recognised text is
    // emptied: a reply that cannot be used leaves it alone, a dropped connection clears it.
    struct Row {
        const char* kind;
        int count;
        const char* line;  // what the debug log says
        bool heardCleared;
    };
    const Row rows[] = {
        {"garbage", 1, "Pibo没有听清楚\n可以再说一次吗", false},
        {"http500", 1, "Pibo没有听清楚\n可以再说一次吗", false},
        {"drop", 1, "网络好像有问题喔\n可以再说一次吗", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // Two rows wait for the same line, so without this the second would be satisfied by the
        // log of the first.
        logs->clear();
        // A planted text, so that "left as it was" and "emptied" can be told apart afterwards.
        pibo::ToWord::state().audioToString = "earlier";
        fault("/server_api", row.kind, row.count);
        const size_t before = recognitionRequests();
        eng->device().microphone().hear(std::vector<float>(8000, 0.2f), 8000);
        hold(1);
        ASSERT_TRUE(runUntil([&] { return logged(row.line); }, 5)) << [&] {
            std::string all;
            for (auto& l : logs->lines()) all += l.text + "\n";
            return all;
        }();
        EXPECT_EQ(recognitionRequests(), before + 1);
        EXPECT_EQ(turns, 0) << "no turn starts";
        EXPECT_EQ(pibo::ToWord::state().audioToString, row.heardCleared ? "" : "earlier");
        clearFaults();
    }
    // Silence: the service cannot hear anything.
    logs->clear();
    hold(1);
    ASSERT_TRUE(runUntil([&] { return logged("Pibo没有听清楚\n可以再说一次吗"); }, 5)) << [&] {
        std::string all;
        for (auto& l : logs->lines()) all += l.text + "\n";
        return all;
    }();
    EXPECT_EQ(turns, 0);

    // A stalled reply holds nothing up and is handled when it comes.
    fault("/server_api", "stall", 1, 1500);
    utterance("你好");
    eng->device().microphone().hear(std::vector<float>(8000, 0.2f), 8000);
    hold(1);
    // Read after the release, when the request may already be under way, so the wait seen can be
    // shorter than the 1500 ms stall; the bound of 1200 leaves room for that. It uses the steady
    // clock because the server stalls in real time, not on the engine clock.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil([&] { return turns == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1200));
    EXPECT_EQ(pibo::ToWord::state().audioToString, "你好");
    EXPECT_EQ(chatInput(), "你好");
}

}  // namespace
