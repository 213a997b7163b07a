// Spark chat through the host's plug-in and pibo-server's stand-in, the mode controls, and the
// host's own voice.
#include <algorithm>
#include <filesystem>

#include "app/conversation/AIUIManager.h"
#include "app/conversation/BaiduWakeUp.h"
#include "app/conversation/XFYunManager.h"
#include "app/frame/MusicManeger.h"
#include "engine/log/EventLog.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"
#include "support/ConversationFixture.h"

namespace {

using pibo::XFYunManager;

// Shortcuts over two records: the calls the app made to the host, and the engine's event log with
// host messages, toasts and spoken lines. Clearing the event log restarts the counts taken from it
// but leaves the host calls, so tests compare those with an earlier count or with a total for the
// whole test.
class SparkTest : public ConversationFixture {
protected:
    XFYunManager* x() { return XFYunManager::Instance(); }
    engine::GameObject* loadView() { return pibo::AIUIManager::Instance()->LoadView(); }
    std::vector<std::string> startChatArgs() {
        std::vector<std::string> out;
        for (auto& c : hostCalls("startChat")) out.push_back(c.args.at(0).asString());
        return out;
    }
    size_t replies() { return eng->events().count("host_message"); }
    // Frames until `n` Spark replies have been delivered to the app.
    bool waitReplies(size_t n) {
        return runUntil([&] {
            size_t got = 0;
            // Other host messages share this event kind, so only those for the Spark method are
            // added; a message without a method counts as zero.
            for (auto& m : eng->events().ofKind("host_message")) got += m.value("method", "") == "XFYunMsg";
            return got >= n;
        });
    }
    std::vector<std::string> toasts() {
        std::vector<std::string> out;
        for (auto& t : eng->events().ofKind("toast")) out.push_back(t["text"]);
        return out;
    }
    // Asks the server directly, past the app and the host, to learn the expected reply. This
    // relies on the same question getting the same answer each time. It is itself a request to
    // /spark/chat, so a test that counts those must read the server log first, and one that sets
    // faults must call this before them. Without a response it records a failure and returns an
    // empty string.
    std::string answerTo(const std::string& q) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Post("/spark/chat", nlohmann::json{{"text", q}}.dump(), "application/json");
        EXPECT_TRUE(res && res->status == 200);
        return res ? nlohmann::json::parse(res->body)["content"].get<std::string>() : "";
    }
};

TEST_F(SparkTest, ATextGoesToSparkAndTheReplyIsSaidInTheReplyFrame) {
    startMainScene();
    ASSERT_TRUE(x());
    ASSERT_EQ(hostCalls("initSDK").size(), 1u) << "the authored manager connects when it starts";
    // Startup leaves its own events and motions behind; without clearing them the exact
    // comparisons below would include them.
    eng->events().clear();
    motions.clear();
    x()->StartChat("你好");
    EXPECT_EQ(startChatArgs(), std::vector<std::string>{"你好"});
    EXPECT_EQ(motions.states(), std::vector<std::string>{"think"}) << "Pibo thinks while Spark answers";
    ASSERT_TRUE(loadView());
    EXPECT_TRUE(loadView()->activeSelf()) << "the loading view waits for the reply";
    ASSERT_TRUE(waitReplies(1));
    // A few frames after the delivery, so the app has acted on the message before the view and the
    // kept text are checked.
    runFor(0.1);
    auto spark = serverLog("/spark/chat");
    ASSERT_EQ(spark.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(spark[0]["body"].get<std::string>())["text"], "你好");
    const std::string answer = answerTo("你好");
    EXPECT_FALSE(loadView()->activeSelf());
    EXPECT_EQ(x()->last_content, answer);
    // Said once the line's synthesis has answered and its clip starts.
    ASSERT_TRUE(runUntil([&] { return eng->events().count("say") > 0; }));
    auto said = eng->events().ofKind("say");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0]["text"], answer);
    EXPECT_EQ(said[0]["frame"], true);
    EXPECT_TRUE(pibo::AIUIManager::Instance()->CallBack.lock()->activeSelf());

    // The child's text is logged with the AI-say fields in order.
    ASSERT_TRUE(runUntil([&] { return !sentTo("/apinew/QuestionAisay").empty(); }));
    // Comparing ordered dumps makes the field order count as well as the values. The expected text
    // is parsed and dumped again so that both sides have the same spacing and escapes.
    EXPECT_EQ(sentTo("/apinew/QuestionAisay").back().fields.dump(),
              nlohmann::ordered_json::parse(
                  R"([["token","pibo-demo-token"],["type","1"],["ltime","1"],["content","你好"],["status","0"]])")
                  .dump());
}

TEST_F(SparkTest, InVoiceModePiboListensAgainOnceTheReplyIsSpoken) {
    startMainScene();
    object("AwakeMgr/Button")->getComponent<engine::Toggle>()->click();
    ASSERT_TRUE(pibo::BaiduWakeUp::Instance()->isOpen());
    auto* talk = engine::alive(pibo::MusicManeger::Instance()->talkMusic);
    // An earlier line has to be over before the log is cleared, otherwise its event or its end
    // could be mistaken for that of the reply.
    ASSERT_TRUE(runUntil([&] { return eng->events().count("say") > 0 && !talk->isPlaying(); }));
    eng->events().clear();
    const size_t before = hostCalls("StartRecogn").size();
    x()->StartChat("你好");
    ASSERT_TRUE(waitReplies(1));
    ASSERT_TRUE(runUntil([&] { return eng->events().count("say") > 0; }));
    EXPECT_EQ(hostCalls("StartRecogn").size(), before) << "not while the reply is spoken";
    ASSERT_TRUE(runUntil([&] { return hostCalls("StartRecogn").size() > before; }, 30));
    EXPECT_FALSE(logged("voice mode cannot listen again"));
}

TEST_F(SparkTest, TheContinuousDialogueCarriesEveryTurnAndRepeatsAnUnansweredReply) {
    startMainScene();
    x()->ActivateSpark();
    EXPECT_TRUE(x()->isContinues);
    EXPECT_EQ(pibo::GlobalConfig::Instance()->SUPER_TALK, 1);
    x()->StartChat("a");
    // Sent without waiting for the reply to the first text, so the second request holds two user
    // turns with no assistant turn between them.
    x()->StartChat("b");
    ASSERT_TRUE(waitReplies(2));
    const std::string r = x()->last_content;
    ASSERT_FALSE(r.empty());
    // Two texts before the next reply: the last reply goes in twice.
    x()->StartChat("c");
    x()->StartChat("d");
    auto args = startChatArgs();
    ASSERT_EQ(args.size(), 4u);
    using J = nlohmann::ordered_json;
    auto u = [](const char* t) { return J{{"role", "user"}, {"content", t}}; };
    auto a = J{{"role", "assistant"}, {"content", r}};
    // J::array spells out the list, because a bare brace list with one element may be taken as a
    // copy of that element instead of an array around it.
    EXPECT_EQ(J::parse(args[0]), J::array({u("a")}));
    EXPECT_EQ(J::parse(args[1]), J::array({u("a"), u("b")}));
    // Only the latest reply is kept, so the two earlier ones leave one text to add. The dialogue
    // holds 2 entries after "b"; "c" adds the reply and itself, making 4; "d" finds no newer
    // reply, adds the same one again and then itself, making 6.
    EXPECT_EQ(J::parse(args[3]), J::array({u("a"), u("b"), a, u("c"), a, u("d")}));
    EXPECT_EQ(x()->talk_array.size(), 6u) << "the dialogue is never cleared";
    ASSERT_TRUE(waitReplies(4));
    EXPECT_EQ(x()->last_content, answerTo("d")) << "the stand-in answers the last question of the dialogue";
}

TEST_F(SparkTest, AnEmptyReplyOnlyStopsTheThinkingAndTheWaitingView) {
    startMainScene();
    // A marker value: if it is still there afterwards, the empty reply did not overwrite the last
    // real one.
    x()->last_content = "earlier";
    pibo::AIUIManager::Instance()->ShowLoading();
    eng->events().clear();
    motions.clear();
    // Posts the message as the host would, without any request, so only the handling of an empty
    // reply is under test.
    eng->host().post("ReceiveAndroidSetting", "XFYunMsg", "");
    runFor(0.1);
    EXPECT_FALSE(loadView()->activeSelf());
    EXPECT_EQ(x()->last_content, "earlier");
    EXPECT_EQ(eng->events().count("say"), 0u);
    // The thinking motion is stopped (the model's own idle round may play beside it).
    const auto played = motions.states();
    EXPECT_NE(std::find(played.begin(), played.end(), "idle"), played.end());
    EXPECT_EQ(std::find(played.begin(), played.end(), "think"), played.end());

    // Streamed data is kept and said like a reply.
    x()->handle_stream_data("一段");
    EXPECT_EQ(x()->last_content, "一段");
    ASSERT_TRUE(runUntil([&] { return eng->events().count("say") > 0; }));
    ASSERT_EQ(eng->events().count("say"), 1u);
    EXPECT_EQ(eng->events().last("say").value()["text"], "一段");
}

TEST_F(SparkTest, TheAudioStatusFollowsTheTalkChannel) {
    startMainScene();
    auto talk = pibo::MusicManeger::Instance()->talkMusic.lock();
    ASSERT_TRUE(talk);
    // Starts from a silent channel, since a line from startup could still be playing and make the
    // first check fail.
    talk->stop();
    x()->check_audio_status();
    EXPECT_EQ(x()->audioStatus, pibo::AudioStatus::Available);
    talk->setClip(engine::AudioClip::create("line", 2));
    talk->play();
    x()->check_audio_status();
    EXPECT_EQ(x()->audioStatus, pibo::AudioStatus::UnAvailable);
    // The clip lasts 2 s, so 2.1 s is just past its end. The status is read only after an explicit
    // check each time.
    runFor(2.1);
    x()->check_audio_status();
    EXPECT_EQ(x()->audioStatus, pibo::AudioStatus::Available);
}

TEST_F(SparkTest, TheModeControlsToastTheirStateAndTellTheHost) {
    startMainScene();
    auto* g = pibo::GlobalConfig::Instance();
    struct Step {
        std::function<void()> act;
        const char* toast;
        int superTalk;
        bool continues;
    };
    // The steps build on each other, so their order matters. A toggle flips the flag even while
    // SUPER_TALK is 0, but the toast reports the mode as on only when both are set: the first step
    // gives flag true with the "off" text, the fifth gives flag true with SUPER_TALK 1 and the
    // "on" text. Activating Spark sets the flag as well, while deactivating it leaves the flag as
    // it was.
    const std::vector<Step> steps = {
        {[&] { x()->Toggle_Continues_dialog(); }, "已关闭连续对话模式，请确保开启星火模型", 0, true},
        {[&] { x()->Toggle_Continues_dialog(); }, "已关闭连续对话模式，请确保开启星火模型", 0, false},
        {[&] { x()->ActivateSpark(); }, "已切换至知识库", 1, true},
        {[&] { x()->Toggle_Continues_dialog(); }, "已关闭连续对话模式，请确保开启星火模型", 1, false},
        {[&] { x()->Toggle_Continues_dialog(); }, "已开启星火连续对话模式", 1, true},
        {[&] { x()->UnactivateSpark(); }, "已切换至图灵智能对话", 0, true},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i].act();
        runFor(0.05);
        // Stops the test here when no toast came, because back() on an empty vector is undefined.
        ASSERT_FALSE(toasts().empty());
        EXPECT_EQ(toasts().back(), steps[i].toast);
        EXPECT_EQ(g->SUPER_TALK, steps[i].superTalk);
        EXPECT_EQ(x()->isContinues, steps[i].continues);
    }
    // Each call flips the voice: the first selects the streamed one and tells the host true, the
    // second returns to the ordinary one and tells it false.
    x()->SetTtsActive();
    runFor(0.05);
    EXPECT_EQ(toasts().back(), "已关闭普通语音合成，正在使用流式语音合成");
    x()->SetTtsActive();
    runFor(0.05);
    EXPECT_EQ(toasts().back(), "已关闭流式语音合成，正在使用普通语音合成");
    auto tts = hostCalls("setTtsStatus");
    ASSERT_EQ(tts.size(), 2u);
    EXPECT_TRUE(tts[0].args[0].asBool());
    EXPECT_FALSE(tts[1].args[0].asBool());

    // The popup's buttons choose the mode.
    x()->SwitchXFYunStatus();
    engine::GameObject* popup = engine::alive(x()->InputPwd2StartGO);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->activeSelf());
    popup->find("SparkTalk")->getComponent<engine::Button>()->click();
    EXPECT_EQ(g->SUPER_TALK, 1);
    // The mode buttons change the mode and nothing else closes the popup before Close is pressed,
    // so one popup serves all three clicks.
    popup->find("TulinTalk")->getComponent<engine::Button>()->click();
    EXPECT_EQ(g->SUPER_TALK, 0);
    popup->find("Close")->getComponent<engine::Button>()->click();
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_TRUE(engine::alive(x()->InputPwd2StartGO)) << "closed, not destroyed";
}

TEST_F(SparkTest, AFailingSparkServiceClosesTheWaitingViewAndTheNextTextIsAnswered) {
    startMainScene();
    // Fetched before any fault is set, since this direct request uses the same route and would
    // meet the fault in place of the app's.
    const std::string reply = answerTo("你好");
    // Lines said before may still be on their way to the voice; only the reply counts here.
    auto saidReply = [&] {
        size_t n = 0;
        for (auto& e : eng->events().ofKind("say")) n += e["text"] == reply;
        return n;
    };
    struct Row {
        const char* kind;
        int count;  // the host's HTTP client retries a request whose connection died unanswered
    };
    size_t expected = 0;
    // A dropped connection is retried, so that row needs four faults. With a single one the retry
    // would succeed and the app would get a real answer.
    for (const Row& row : {Row{"garbage", 1}, Row{"http500", 1}, Row{"drop", 4}}) {
        SCOPED_TRACE(row.kind);
        fault("/spark/chat", row.kind, row.count);
        x()->last_content = "earlier";
        eng->events().clear();
        x()->StartChat("你好");
        EXPECT_TRUE(loadView()->activeSelf());
        ASSERT_TRUE(waitReplies(1));
        runFor(0.1);
        ++expected;
        EXPECT_FALSE(loadView()->activeSelf()) << "an empty message closes the waiting view";
        EXPECT_EQ(x()->last_content, "earlier");
        // Leaves time for a reply said by mistake to turn up before the count of zero is trusted.
        runFor(3);
        EXPECT_EQ(saidReply(), 0u);
        EXPECT_TRUE(logged("Spark plug-in: no answer"));
        clearFaults();
    }
    // A stalled reply keeps the view up until it comes; then the answer is said.
    fault("/spark/chat", "stall", 1, 1500);
    eng->events().clear();
    x()->StartChat("你好");
    runFor(0.5);
    EXPECT_TRUE(loadView()->activeSelf());
    ASSERT_TRUE(waitReplies(1));
    runFor(0.1);
    EXPECT_FALSE(loadView()->activeSelf());
    EXPECT_EQ(x()->last_content, reply);
    ASSERT_TRUE(runUntil([&] { return saidReply() > 0; }));
    EXPECT_EQ(saidReply(), 1u);
    // Three failing rows and the stalled one make 4 calls. Retries happen below the plug-in call
    // and do not add to it.
    EXPECT_EQ(startChatArgs().size(), expected + 1);
}

TEST_F(SparkTest, WithTheHostsVoiceTheReplyIsTypedOutAndSpokenByTheHost) {
    startMainScene();
    // Switches to the host's voice, which is off by default; without this the reply would not
    // reach start_tts.
    x()->SetTtsActive();
    eng->events().clear();
    x()->StartChat("讲个故事");
    ASSERT_TRUE(waitReplies(1));
    // One frame at 60 per second: the text must be handed to the host right after the reply
    // arrives, before the line is said.
    runFor(1.0 / 60);
    const std::string answer = answerTo("讲个故事");
    auto speak = hostCalls("start_tts");
    ASSERT_EQ(speak.size(), 1u);
    EXPECT_EQ(speak[0].args[0].asString(), answer);
    EXPECT_EQ(hostCalls("init").size(), 1u) << "init comes first";
    // Said once the line's synthesis has answered and its clip starts.
    ASSERT_TRUE(runUntil([&] { return eng->events().count("say") > 0; }));
    auto said = eng->events().ofKind("say");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0]["text"], answer);
    EXPECT_EQ(said[0]["voice"], "host");
    EXPECT_TRUE(logged("正在使用安卓原生进行tts..."));

    // The reply frame types the text out over 3 s.
    auto* label = pibo::AIUIManager::Instance()
                      ->CallBack.lock()
                      ->find("Frame/viewport/content/Text")
                      ->getComponent<engine::Text>();
    runFor(1.5);
    // At 1.5 of the 3 s part of the text must be showing but not all of it. Both sizes are in
    // bytes, so they compare correctly for multi-byte text. The next run brings the total to 3.1
    // s, just past the end.
    EXPECT_GT(label->text().size(), 0u);
    EXPECT_LT(label->text().size(), answer.size());
    runFor(1.6);
    EXPECT_EQ(label->text(), answer);

    // The host's voice lands in a WAV file of the data directory.
    ASSERT_TRUE(runUntil([&] { return !spokenFiles.empty(); }));
    EXPECT_EQ(std::filesystem::path(spokenFiles[0]).parent_path(), std::filesystem::path(dir.file("data")));
}

}  // namespace
