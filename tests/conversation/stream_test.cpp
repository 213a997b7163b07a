/*
 * Follows a streamed chat turn from the question to its log entry: the text goes in through the
 * controller, a conversation is opened, a run is requested, and the pieces that stream back are
 * cleaned, shown, spoken and finally logged as one answer. Several cases replace the run route
 * with their own chunks, where an empty chunk is a frame in which nothing arrives, so pauses are
 * written as numbers of frames. Such a route is erased before a turn that should get the server's
 * normal answer. The last cases cover the timed super brain mode and its popup.
 */
#include "conversation/support/ServerFixture.h"

#include "app/conversation/BaiduWakeUp.h"
#include "app/conversation/YiyanUIMgr.h"

using namespace convtest;
using engine::InProcessReply;

namespace {

// Builds one event of the stream: the data prefix, a JSON object and the blank line that ends it.
// Line breaks inside the answer are escaped by the dump, so they cannot end the event early.
std::string sse(const std::string& answer) {
    return "data: " + Json{{"answer", answer}, {"conversation_id", "c1"}}.dump() + "\n\n";
}

class StreamTest : public ServerFixture {
protected:
    void ask(const std::string& text) { pibo::AIController::Instance()->SendTextMsg(text); }
    // A running total of the times the host was told to listen, so tests compare it with a count
    // taken beforehand.
    int goonChats() const { return host->count("com.DefaultCompany.PiboNew.CientBaiDuVoiceMainActivity.StartRecogn"); }
    bool maskShown() const { return obj("PopupMaskCanvas/Mask")->activeSelf(); }
};

TEST_F(StreamTest, PiecesAreCleanedSpokenOnceInOrderAndTheTurnIsLogged) {
    startMainScene();
    ask("天为什么是蓝的");
    EXPECT_TRUE(ui()->LoadView()->activeSelf());
    ASSERT_TRUE(runUntil([&] { return !net->to("/apinew/QuestionAisay").empty(); }, 60));
    runUntil([&] { return !talk()->isPlaying() && !frameShown(); }, 30);
    // Every turn opens a new conversation with the application id and the bearer key.
    auto conv = net->to("/v2/app/conversation");
    ASSERT_EQ(conv.size(), 1u);
    EXPECT_EQ(conv[0]->encodeBody().bytes, R"({"app_id":"5b7c2a14-9d3e-4f60-8a1b-2c3d4e5f6a7b"})");
    EXPECT_EQ(conv[0]->requestHeader("Authorization"),
              "Bearer " + pibo::AppConfig::Instance()->str("qianfan", "apiKey"));
    auto runs = net->to("/v2/app/conversation/runs");
    ASSERT_EQ(runs.size(), 1u);
    const Json body = Json::parse(runs[0]->encodeBody().bytes);
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    // The expected order is not alphabetical, so this also pins the order in which the body is
    // written and needs a Json type that keeps it.
    EXPECT_EQ(keys, (std::vector<std::string>{"app_id", "query", "stream", "conversation_id"}));
    EXPECT_EQ(body["query"], "天为什么是蓝的");
    EXPECT_TRUE(body["stream"].get<bool>());
    EXPECT_TRUE(body["conversation_id"].is_string());
    EXPECT_EQ(runs[0]->requestHeader("Accept"), "application/octet-stream");

    const std::vector<std::string> pieces = said();
    // With fewer than two pieces the checks on repeats and on joining would prove nothing.
    ASSERT_GE(pieces.size(), 2u);
    std::string total;
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].find_first_of("*^ \n"), std::string::npos) << pieces[i];
        EXPECT_EQ(pieces[i].find('['), std::string::npos) << pieces[i];
        EXPECT_EQ(std::count(pieces.begin(), pieces.end(), pieces[i]), 1) << pieces[i];
        total += pieces[i];
    }
    // The logged answer is the pieces joined.
    const auto log = net->to("/apinew/QuestionAisay");
    ASSERT_EQ(log.size(), 1u);
    // Fields are read by position, so a change in the order of the log form breaks these two
    // checks.
    EXPECT_EQ(log[0]->fields()[3].value, total);
    EXPECT_EQ(log[0]->fields()[2].value, "1");
}

TEST_F(StreamTest, CleaningRemovesMarksAndWhitespace) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Only brackets around digits are removed: in the second case the mark ^ and [12] go but [x]
    // stays. The third case shows that a piece can end up empty.
    const Case cases[] = {
        {"**天空**是蓝色的[2]", "天空是蓝色的"}, {"a^b[12]c[x]", "abc[x]"}, {"[3]", ""}, {"无标记", "无标记"}};
    for (const auto& c : cases) EXPECT_EQ(pibo::YiyanController::FilterStr(c.in), c.out) << c.in;
    pibo::YiyanController y;
    // Traced through one call: the first event loses its whitespace, the two malformed lines are
    // skipped, and the second sentence loses its marks. The repeated first sentence is dropped
    // because it equals a piece already held after cleaning, and the last two are empty once
    // cleaned. Two pieces remain.
    y.HandleStreamData(sse("  第一 句\t") + "data: not json\n" + "short\n" + sse("**第二句**[1]") + sse("第一句") +
                       sse("") + sse("*[4]*"));
    ASSERT_EQ(y._temStreamCBList.size(), 2u);
    EXPECT_EQ(y._temStreamCBList[0].first, "第一句");
    EXPECT_EQ(y._temStreamCBList[1].first, "第二句");
    EXPECT_EQ(y._temResultTotal, "第一句第二句");
}

TEST_F(StreamTest, TheStreamIsReadEveryHalfSecond) {
    startMainScene();
    // A first piece that arrives after `frames` frames is shown at the next poll.
    struct Case {
        int frames;
        double shownAfter;
    };
    // At 60 frames a second, 6, 36 and 72 frames are 0.1, 0.6 and 1.2 s, and the next half-second
    // polls fall at 0.5, 1.0 and 1.5 s. Each arrival is well away from a poll, so a frame of
    // jitter cannot move it to another one.
    for (const Case& c : {Case{6, 0.5}, Case{36, 1.0}, Case{72, 1.5}}) {
        std::vector<std::string> chunks(size_t(c.frames), "");
        chunks.push_back(sse("第一句"));
        double sentAt = -1, shownAt = -1;
        // The clock starts when the run request is made, not when the question is asked, because
        // opening the conversation comes first and takes time of its own.
        answer("/v2/app/conversation/runs", [&, chunks](const engine::HttpRequest&) {
            sentAt = eng->time();
            return InProcessReply::chunked(chunks);
        });
        int observer = engine::Text::addObserver([&](const std::string& path, const std::string& t) {
            // The check for a negative time keeps the first showing and ignores later writes of
            // the same text.
            if (shownAt < 0 && path == "MainCanvas/AIUI/CallBack/Frame/viewport/content/Text" && t == "第一句")
                shownAt = eng->time();
        });
        ask("你好");
        runUntil([&] { return shownAt >= 0; }, 30);
        // The observer refers to locals of this loop round, so it has to go before they do.
        engine::Text::removeObserver(observer);
        ASSERT_GE(sentAt, 0) << c.frames;
        EXPECT_NEAR(shownAt - sentAt, c.shownAfter, 2.0 / 60) << c.frames;
        idle();
    }
}

TEST_F(StreamTest, TheSpeakerWaitsForTheEndOfTheStream) {
    startMainScene();
    // Voice mode makes the end of the turn visible, as the app then tells the host to listen
    // again.
    pibo::BaiduWakeUp::Instance()->SwitchBaiduStatus();
    idle();
    // One piece, a long pause in the stream, then two more.
    std::vector<std::string> chunks = {sse("先说一句")};
    // 360 empty chunks are a 6 s pause, so the 3.5 s run below ends while the stream is still
    // open.
    for (int i = 0; i < 360; ++i) chunks.push_back("");
    chunks.push_back(sse("然后**再说**一句[1]"));
    // Repeats the first piece and must not be said again, which leaves three spoken lines out of
    // four events.
    chunks.push_back(sse("先说一句"));
    chunks.push_back(sse("最后一句"));
    answer("/v2/app/conversation/runs", InProcessReply::chunked(chunks));
    const int before = goonChats();
    ask("说三句话");
    ASSERT_TRUE(runUntil([&] { return said().size() == 1; }, 30));
    // While the stream pauses the first piece is done, but the turn is not over.
    runFor(3.5);
    EXPECT_EQ(said(), std::vector<std::string>{"先说一句"});
    EXPECT_EQ(goonChats(), before);
    ASSERT_TRUE(runUntil([&] { return goonChats() > before; }, 60));
    EXPECT_EQ(said(), (std::vector<std::string>{"先说一句", "然后再说一句", "最后一句"}));
    EXPECT_FALSE(frameShown());
}

TEST_F(StreamTest, AFailedStreamShowsNothingUnlocksTheScreenAndTheNextTurnWorks) {
    startMainScene();
    // (A dropped connection is sent again by the HTTP client and then answered.)
    const std::vector<std::function<void()>> failures = {
        [&] { fault("/v2/app/conversation/runs", "http500"); },
        [&] { fault("/v2/app/conversation/runs", "garbage"); },
        [&] { answer("/v2/app/conversation/runs", InProcessReply::withStatus(400, R"({"code":"InvalidParameter"})")); },
    };
    for (size_t i = 0; i < failures.size(); ++i) {
        failures[i]();
        ask("你好");
        // The screen is locked as soon as the question is asked, so a failed turn has to unlock it
        // as well.
        EXPECT_TRUE(maskShown()) << i;
        ASSERT_TRUE(runUntil([&] { return !net->to("/apinew/QuestionAisay").empty(); }, 30)) << i;
        runFor(1);
        EXPECT_TRUE(said().empty()) << i;
        EXPECT_FALSE(ui()->LoadView()->activeSelf()) << i;
        EXPECT_FALSE(maskShown()) << i;
        // A failed turn is still logged, with an empty answer.
        EXPECT_EQ(net->to("/apinew/QuestionAisay")[0]->fields()[3].value, "") << i;
        net->routes.erase("/v2/app/conversation/runs");
        idle();
    }
    ask("你好");
    ASSERT_TRUE(runUntil([&] { return !said().empty(); }, 30));
    EXPECT_FALSE(ui()->LoadView()->activeSelf());
}

TEST_F(StreamTest, AnEmptyQuestionIsAnsweredWithTheEmptyInputLine) {
    startMainScene();
    ask("");
    runFor(4);
    EXPECT_EQ(said(), std::vector<std::string>{"你想和Pibo聊点啥呢?"});
    EXPECT_FALSE(ui()->LoadView()->activeSelf());
    EXPECT_FALSE(maskShown());
    // The empty question is answered locally, with no run request at all.
    EXPECT_TRUE(net->to("/v2/app/conversation/runs").empty());
    idle();

    // In voice mode an empty recognition result gets the line, then Pibo listens again.
    pibo::BaiduWakeUp::Instance()->SwitchBaiduStatus();
    idle();
    const int before = goonChats();
    eng->host().post("BaiduWakeUp", "RecognResult", R"({"best_result":""})");
    ASSERT_TRUE(runUntil([&] { return goonChats() > before; }, 30));
    // The line is expected once, not twice, so the one from the first half must be gone from the
    // log by now; the idle() calls above see to that.
    EXPECT_EQ(said(), std::vector<std::string>{"你想和Pibo聊点啥呢?"});
    EXPECT_FALSE(ui()->LoadView()->activeSelf());
    EXPECT_FALSE(maskShown());
    EXPECT_FALSE(pibo::BaiduWakeUp::Instance()->isTalking);
}

TEST_F(StreamTest, ANewTurnOrTheWakeWordStopsTheAnswerInProgress) {
    startMainScene();
    std::vector<std::string> chunks = {sse("第一轮")};
    // 600 empty chunks hold the last piece back for 10 s, time enough to interrupt the answer
    // before it arrives.
    for (int i = 0; i < 600; ++i) chunks.push_back("");
    chunks.push_back(sse("不该说出来"));
    answer("/v2/app/conversation/runs", InProcessReply::chunked(chunks));
    ask("第一个问题");
    ASSERT_TRUE(runUntil([&] { return said().size() == 1; }, 30));
    // The second question must get the normal answer, not the prepared chunks.
    net->routes.erase("/v2/app/conversation/runs");
    ask("第二个问题");
    ASSERT_TRUE(runUntil([&] { return !net->to("/apinew/QuestionAisay").empty(); }, 60));
    idle(60);
    // Runs past the 10 s pause, so the old stream's last piece would have been said by now if the
    // new turn had not stopped it.
    runFor(12);
    for (auto& s : said()) EXPECT_NE(s, "不该说出来");

    // The same when the child calls Pibo in the middle of an answer.
    pibo::BaiduWakeUp::Instance()->SwitchBaiduStatus();
    idle();
    answer("/v2/app/conversation/runs", InProcessReply::chunked(chunks));
    ask("第三个问题");
    ASSERT_TRUE(runUntil([&] { return said().size() == 1; }, 30));
    eng->host().post("BaiduWakeUp", "WakeupResult", R"(wp.data&{"errorCode":0})");
    runFor(15);
    ASSERT_GE(said().size(), 2u);
    EXPECT_EQ(said()[0], "第一轮");
    for (auto& s : said()) EXPECT_NE(s, "不该说出来");
    EXPECT_EQ(pibo::YiyanUIMgr::Instance()->yiyanController->currentIndex, 0);
}

TEST_F(StreamTest, SuperBrainModeFromLevelFourForTenMinutes) {
    startMainScene();
    // Level 3 is one below the limit: the request is refused without a line, a popup or a change
    // of mode.
    setLevel(3);
    auto* y = pibo::YiyanUIMgr::Instance();
    y->inSuperTalk();
    runFor(3);
    EXPECT_TRUE(said().empty());
    EXPECT_FALSE(engine::alive(y->tem_yiyan));
    EXPECT_EQ(pibo::GlobalConfig::Instance()->SUPER_TALK, 0);

    setLevel(4);
    eng->events().clear();
    const double t0 = eng->time();
    y->inSuperTalk();
    EXPECT_EQ(pibo::GlobalConfig::Instance()->SUPER_TALK, 1);
    ASSERT_TRUE(engine::alive(y->tem_yiyan));
    ASSERT_TRUE(runUntil([&] { return !said().empty(); }, 30));
    EXPECT_NEAR(eng->time() - t0, 2, 0.5);
    EXPECT_EQ(said(), std::vector<std::string>{"开启超脑模式~!,在超脑模式期间Pibo会比平时更聪明喔"});
    eng->events().clear();
    // With the roughly 2 s already spent this reaches about 592 s, still inside the 600 s that are
    // counted from the press and not from the spoken line.
    runFor(590);
    EXPECT_EQ(pibo::GlobalConfig::Instance()->SUPER_TALK, 1);
    EXPECT_TRUE(said().empty());
    ASSERT_TRUE(runUntil([&] { return pibo::GlobalConfig::Instance()->SUPER_TALK == 0; }, 30));
    EXPECT_NEAR(eng->time() - t0, 600, 0.5);
    runFor(3);
    EXPECT_EQ(said(), std::vector<std::string>{"超脑模式已关闭~!"});
    EXPECT_FALSE(engine::alive(y->tem_yiyan));
}

TEST_F(StreamTest, PressingSuperBrainAgainKeepsOnePopup) {
    startMainScene();
    setLevel(4);
    auto* y = pibo::YiyanUIMgr::Instance();
    auto popups = [&] {
        int n = 0;
        // The popup moves between two layers, so both are searched. Objects marked for destruction
        // can still be listed as children and are left out.
        for (const char* layer : {"MainCanvas", "PopupCanvas"})
            for (auto& c : obj(layer)->children())
                n += c && !c->isDestroyed() && !c->isMarkedForDestroy() && c->name() == "yiyan";
        return n;
    };
    // Again while the first popup is on the popup layer, and once it is back on the main canvas.
    for (double again : {1.0, 6.0}) {
        y->inSuperTalk();
        runFor(again);
        y->inSuperTalk();
        runFor(7);
        EXPECT_EQ(popups(), 1) << again;
        // The kept pointer must refer to the one popup that survived, because closing the mode
        // works through it.
        EXPECT_EQ(engine::alive(y->tem_yiyan)->parent(), obj("MainCanvas")) << again;
        y->outSuperTalk();
        runFor(3);
        EXPECT_EQ(popups(), 0) << again;
        idle();
    }
}

}  // namespace
