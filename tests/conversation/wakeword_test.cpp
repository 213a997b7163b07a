/*
 * Plays the speech plugin's part against the main scene's voice mode: the tests post the messages
 * a recogniser would send, then check the speech calls that come back, what Pibo says and which
 * requests leave. Each test starts the main scene before it touches the toggle, and most then
 * switch voice mode on through voiceOn(), which empties the host's call record so that later
 * checks see just the step under test. An utterance goes in through hear(); its effect is read
 * from the network record, the host, the spoken lines or the logs after the clock has run.
 */
#include "conversation/support/ServerFixture.h"

#include "app/character/Utils.h"
#include "app/conversation/BaiduWakeUp.h"
#include "engine/ui/Toggle.h"

using namespace convtest;
using engine::InProcessReply;

namespace {

// Which greeting comes is not fixed, so the wake-word test accepts any one of these.
const std::vector<std::string> kGreetings = {"嗯嗯,我在呢", "找我有什么事吗", "嗯嗯,我在听呢", "嗯嗯,你说吧"};

class WakeWordTest : public ServerFixture {
protected:
    pibo::BaiduWakeUp* bw() const { return pibo::BaiduWakeUp::Instance(); }
    engine::Toggle* toggle() const { return obj("AwakeMgr/Button")->getComponent<engine::Toggle>(); }
    bool wakeup() const { return pibo::GlobalConfig::Instance()->gameState() == pibo::GameState::WAKEUP; }
    // Leaves voice mode on with an empty call record: without the clear, the InitWakeUp,
    // StartWakeUp and InitRecogn of switching on would show up in the callers' exact comparisons.
    // It returns void because ASSERT_TRUE requires that.
    void voiceOn() {
        toggle()->click();
        ASSERT_TRUE(bw()->isOpen());
        idle();
        host->clear();
    }
    // Posting only queues the message; the single 1/60 s tick delivers it, so callers can check
    // the result at once.
    void hostSays(const std::string& method, const std::string& payload) {
        eng->host().post("BaiduWakeUp", method, payload);
        eng->tick(1.0 / 60);
    }
    void wakeWord() { hostSays("WakeupResult", R"(wp.data&{"errorCode":0,"word":"PiboPibo"})"); }
    // Keeps the recogniser's order: status "1" while listening, the final text, then "2". Each
    // message gets its own frame. Building the payload with Json escapes whatever the text
    // contains.
    void hear(const std::string& text) {
        hostSays("GetAsrStatus", "1");
        hostSays("RecognResult", Json{{"best_result", text}}.dump());
        hostSays("GetAsrStatus", "2");
    }
    // Takes the condition by position, the second form field of each request, so a change in the
    // order of the fields breaks this helper.
    std::vector<std::string> conditions() const {
        std::vector<std::string> v;
        for (auto& r : net->to("/apinew/GetInteract")) v.push_back(r->fields()[1].value);
        return v;
    }
};

TEST_F(WakeWordTest, VoiceModeAndTheTextPanelRefuseEachOther) {
    startMainScene();
    ui()->OnWriteBtnClick();
    runFor(1);
    ASSERT_TRUE(ui()->IsAIWriteOpening());
    toggle()->click();
    runFor(0.5);
    EXPECT_FALSE(bw()->isOpen());
    EXPECT_FALSE(toggle()->isOn());
    EXPECT_EQ(toasts(), std::vector<std::string>{"先关闭文本交流功能才能开启语音交互功能"});
    EXPECT_EQ(host->count("com.DefaultCompany.PiboNew.CientBaiDuVoiceMainActivity.InitWakeUp"), 0);

    ui()->OnWriteBtnClick();  // closes the panel
    runFor(1);
    ASSERT_FALSE(ui()->IsAIWriteOpening());
    voiceOn();
    // Drops the first refusal's toast, so that the last check sees only the second one.
    eng->events().clear();
    ui()->OnWriteBtnClick();
    runFor(1);
    EXPECT_FALSE(ui()->IsAIWriteOpening());
    EXPECT_EQ(toasts(), std::vector<std::string>{"先关闭语音互动功能才能开启文本交流功能"});
}

TEST_F(WakeWordTest, SwitchingOnAndOffDrivesTheHostAndTheAppState) {
    startMainScene();
    auto* music = engine::alive(pibo::MusicManeger::Instance()->sourceMusic);
    host->clear();
    toggle()->click();
    EXPECT_TRUE(bw()->isOpen());
    EXPECT_TRUE(wakeup());
    EXPECT_EQ(host->speechCalls(), (std::vector<std::string>{"InitWakeUp", "StartWakeUp", "InitRecogn"}));
    EXPECT_TRUE(pibo::WaitInteractMgr::Instance()->block);
    EXPECT_FALSE(music->isPlaying());
    runFor(4);
    EXPECT_EQ(said(), std::vector<std::string>{"已开启语音唤醒,请在安静的环境下,呼唤PiboPibo吧!"});
    // The announcement is spoken without the text frame, unlike the greeting and the answers of a
    // wake-word turn.
    EXPECT_FALSE(says()[0]["frame"].get<bool>());
    idle();

    host->clear();
    toggle()->click();
    EXPECT_FALSE(bw()->isOpen());
    EXPECT_FALSE(wakeup());
    // The whole list is compared, with order and repeats, so both ReleaseWakeUp calls must be
    // there.
    EXPECT_EQ(host->speechCalls(), (std::vector<std::string>{"StopRecogn", "ReleaseRecogn", "StopWakeUp",
                                                             "ReleaseWakeUp", "ReleaseWakeUp"}));
    EXPECT_FALSE(pibo::WaitInteractMgr::Instance()->block);
    runFor(3);
    // One counter for both announcements: the switch-off line is not said.
    EXPECT_TRUE(said().empty());
}

TEST_F(WakeWordTest, WithoutThePluginVoiceModeStaysOffAndTheToggleIsDisabled) {
    // Set before the scene starts, so that the scene never meets a working plugin.
    host->noSpeechPlugin = true;
    startMainScene();
    toggle()->click();
    runFor(3);
    EXPECT_FALSE(bw()->isOpen());
    EXPECT_FALSE(wakeup());
    EXPECT_FALSE(toggle()->isOn());
    EXPECT_FALSE(toggle()->interactable());
    EXPECT_EQ(said(), std::vector<std::string>{"暂时无法使用语音唤醒,请重启app"});
    EXPECT_TRUE(logs->contains("AndroidPlugin is Null"));
}

TEST_F(WakeWordTest, TheWakeWordTurnGreetsListensAnswersAndListensAgain) {
    startMainScene();
    voiceOn();
    wakeWord();
    // Short enough to look while the greeting is still under way: the recogniser has been stopped
    // and not yet started again.
    runFor(0.2);
    EXPECT_TRUE(bw()->isTalking);
    EXPECT_TRUE(frameShown());
    EXPECT_EQ(host->speechCalls(), std::vector<std::string>{"StopRecogn"});
    runFor(5);
    ASSERT_EQ(says().size(), 1u);
    EXPECT_NE(std::find(kGreetings.begin(), kGreetings.end(), said()[0]), kGreetings.end()) << said()[0];
    EXPECT_TRUE(says()[0]["frame"].get<bool>());
    EXPECT_EQ(frameTextAtSay(), said());
    // The greeting spoken: the recogniser listens, the wake word does not.
    EXPECT_EQ(host->speechCalls(), (std::vector<std::string>{"StopRecogn", "StartRecogn", "StopWakeUp"}));
    EXPECT_FALSE(bw()->isTalking);
    idle();
    host->clear();

    hostSays("GetAsrStatus", "1");
    EXPECT_TRUE(engine::alive(bw()->cantalk)->activeSelf());
    hostSays("RecognResultTem", R"({"results_recognition":"讲个"})");
    EXPECT_TRUE(ui()->PartialResult()->activeSelf());
    hostSays("RecognResult", R"({"best_result":"讲个故事吧"})");
    EXPECT_EQ(chatInput()->text(), "讲个故事吧");
    EXPECT_TRUE(bw()->isTalking);
    hostSays("GetAsrStatus", "2");
    EXPECT_FALSE(engine::alive(bw()->cantalk)->activeSelf());
    runFor(2.5);
    EXPECT_FALSE(ui()->PartialResult()->activeSelf());  // hidden 2 s after the final text
    // The streamed answer, piece by piece, then the follow-up without the wake word.
    ASSERT_TRUE(runUntil(
        [&] { return host->count("com.DefaultCompany.PiboNew.CientBaiDuVoiceMainActivity.StartRecogn") > 0; }, 60));
    EXPECT_GE(says().size(), 2u);
    for (auto& s : says()) EXPECT_TRUE(s["frame"].get<bool>());
    EXPECT_EQ(frameTextAtSay(), said());  // each piece is on screen while it is spoken
    // Only the first call and the last two are pinned down; what happens between them is left
    // open.
    auto calls = host->speechCalls();
    EXPECT_EQ(calls.front(), "StartWakeUp");  // after "2"
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"StartRecogn", "StopWakeUp"}));
    ASSERT_EQ(net->to("/apinew/QuestionAisay").size(), 1u);
    EXPECT_FALSE(frameShown());
}

TEST_F(WakeWordTest, SwitchingOffInTheMiddleOfAnAnswerStopsIt) {
    startMainScene();
    voiceOn();
    // One server-sent event: a data line closed by an empty line.
    auto sse = [](const std::string& a) { return "data: " + Json{{"answer", a}}.dump() + "\n\n"; };
    answer("/v2/app/conversation/runs", InProcessReply::chunked({sse("第一句话"), sse("第二句话"), sse("第三句话")}));
    hear("讲三句话");
    // Stops the clock while the first piece is sounding and the other two are still unsaid, the
    // moment at which switching off has something to cut short.
    ASSERT_TRUE(runUntil([&] { return said().size() == 1 && talk()->isPlaying(); }, 30));
    toggle()->click();
    ASSERT_FALSE(bw()->isOpen());
    EXPECT_FALSE(talk()->isPlaying());
    runFor(6);  // the re-armed idle interaction asks 7 s later at the earliest
    EXPECT_EQ(said(), std::vector<std::string>{"第一句话"});
    EXPECT_FALSE(talk()->isPlaying());
}

TEST_F(WakeWordTest, TheIdleCheckTurnsPiboBackTenSecondsAfterTheTalkEnds) {
    startMainScene();
    voiceOn();
    engine::GameObject* model = pibo::Utils::Instance()->SwitchPiboStatus(0);
    ASSERT_TRUE(model);
    // Reads the model's angle anew at each call; up to one degree off counts as facing front.
    auto turned = [&] { return std::abs(model->transform.localEulerAngles.y) > 1; };
    struct Case {
        bool talking;
        const char* asr;
    };
    // While Pibo talks or the recogniser listens the check looks again 10 s later.
    for (const Case& c : {Case{false, "2"}, Case{true, "2"}, Case{false, "1"}}) {
        // The case's values are written after GoonChat(), so they are what the check finds when it
        // comes due.
        bw()->GoonChat();
        bw()->isTalking = c.talking;
        bw()->asrStatus = c.asr;
        model->transform.localEulerAngles = {0, 30, 0};  // turned to listen
        // The first check is due at 10 s: at 9.8 s the model must still be turned, and at 11.3 s
        // only a busy case may keep it so.
        runFor(9.8);
        EXPECT_TRUE(turned()) << c.talking << c.asr;
        runFor(1.5);
        const bool busy = c.talking || std::string(c.asr) != "2";
        EXPECT_EQ(turned(), busy) << c.talking << c.asr;
        if (!busy) continue;
        bw()->isTalking = false;
        bw()->asrStatus = "2";
        // The second check is due at 20 s: 11.3 + 8.5 = 19.8 s is just before it, 21.3 s just
        // after. Being free again does not bring it forward.
        runFor(8.5);
        EXPECT_TRUE(turned()) << c.talking << c.asr;
        runFor(1.5);
        EXPECT_FALSE(turned()) << c.talking << c.asr;
    }
}

TEST_F(WakeWordTest, KeywordsPickTheInteractionAndEachUtteranceIsJudgedAlone) {
    startMainScene();
    voiceOn();
    struct Case {
        const char* text;
        const char* condition;
    };
    // The last row holds both keywords and gives 1_1 although the dance is named first. It also
    // follows a 1_5 row, so a condition left over from the previous utterance would show.
    const Case cases[] = {{"我们做运动吧", "1_1"}, {"给我跳个舞", "1_5"}, {"跳个舞还是做运动", "1_1"}};
    for (const auto& c : cases) {
        net->sent.clear();
        hear(c.text);
        runFor(1);
        EXPECT_EQ(conditions(), std::vector<std::string>{c.condition}) << c.text;
        EXPECT_TRUE(net->to("/v2/app/conversation").empty()) << c.text;
    }
    EXPECT_TRUE(logs->contains("BaiduWakeUp_getInteract接口返回:"));
    // The reply goes to the idle interaction, which runs the activity it names.
    EXPECT_TRUE(logs->contains("interact type=1"));
    // After a keyword, a plain question still reaches the chat.
    net->sent.clear();
    hear("天为什么是蓝的");
    runFor(1);
    EXPECT_TRUE(conditions().empty());
    EXPECT_EQ(net->to("/v2/app/conversation").size(), 1u);
}

TEST_F(WakeWordTest, MessagesThatAreNotAWakeWordAreIgnored) {
    startMainScene();
    voiceOn();
    // One defect each: a non-zero code, another prefix, a body that is not JSON, no separator, an
    // array instead of an object, and the code as text instead of a number.
    for (const char* m : {R"(wp.data&{"errorCode":1})", R"(wp.other&{"errorCode":0})", "wp.data&not json", "wp.data",
                          R"(wp.data&[0])", R"(wp.data&{"errorCode":"0"})"}) {
        hostSays("WakeupResult", m);
        runFor(0.5);
        EXPECT_TRUE(host->speechCalls().empty()) << m;
        EXPECT_FALSE(bw()->isTalking) << m;
    }
    // Outside voice mode the recogniser's messages do nothing.
    toggle()->click();
    // Lets the switch-off settle first, so that the words arrive with voice mode fully closed.
    idle();
    hear("做运动");
    runFor(1);
    EXPECT_TRUE(conditions().empty());
}

TEST_F(WakeWordTest, TheBubbleFollowsTheLevel) {
    startMainScene();
    voiceOn();
    struct Case {
        int level;
        float y;
    };
    auto* bubble = engine::alive(bw()->cantalk);
    for (const Case& c : {Case{1, 180}, Case{2, 400}, Case{3, 520}, Case{4, 520}, Case{5, 830}}) {
        setLevel(c.level);
        bw()->setCanTalkPos();
        EXPECT_EQ(bubble->transform.localPosition.y, c.y) << c.level;
        EXPECT_EQ(bubble->transform.localPosition.x, -350) << c.level;
        EXPECT_EQ(ui()->PartialResult()->transform.localPosition.y, c.y) << c.level;
    }
    // Level 6 has no position of its own, so the bubble must stay where the test puts it; y = 2
    // matches no row above.
    setLevel(6);
    bubble->transform.localPosition = {1, 2, 3};
    bw()->setCanTalkPos();
    EXPECT_EQ(bubble->transform.localPosition.y, 2);
}

TEST_F(WakeWordTest, WithoutTheMicrophoneTheRecogniserIsNotStarted) {
    startMainScene();
    voiceOn();
    // Withdrawn only after voice mode is on, which shows that the permission is looked at when
    // listening starts and not just at switch-on.
    eng->device().setPermission("android.permission.RECORD_AUDIO", false);
    bw()->GoonChat();
    runFor(0.5);
    EXPECT_EQ(host->count("com.DefaultCompany.PiboNew.CientBaiDuVoiceMainActivity.StartRecogn"), 0);
    EXPECT_EQ(toasts(), std::vector<std::string>{"请在设置中打开麦克风权限"});
}

}  // namespace
