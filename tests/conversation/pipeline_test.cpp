/*
 * Drives whole conversation turns through the app and checks what was sent, said, voiced and
 * shown. A typed turn goes from the chat field through GetTuLinApi to /speech/chat, and a recorded
 * one reaches the same route through RecordAndReques. Most replies are set with answer() before
 * the turn starts, so each test decides what the service says; a few leave the route to the test
 * server and its faults. runFor then moves the engine on until requests, speech and paging have
 * had their time. Tests that run several turns in one scene call idle() between them, and the
 * checks that follow count only what came after it.
 */
#include "conversation/support/ServerFixture.h"

#include "app/frame/SoDataManager.h"
#include "app/frame/TextUnits.h"
#include "app/frame/TulinData.h"

using namespace convtest;
using engine::InProcessReply;

namespace {

// Lengths are in characters, not bytes: each of these takes several bytes in UTF-8, so size() is
// larger than n. The ten numerals repeat, so chars(12) ends in 一二 again.
std::string chars(size_t n) {
    std::string s;
    const char* pool[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    for (size_t i = 0; i < n; ++i) s += pool[i % 10];
    return s;
}

class PipelineTest : public ServerFixture {
protected:
    // A Tuling chat reply with audio segments served in-process.
    Json reply(const std::string& tts, int emotion = 10200, std::vector<std::string> nlp = {"/seg/1.mp3"}) {
        Json r = {{"code", 200}, {"tts", tts}, {"nlp", Json::array()}, {"token", "tok-next"}, {"emotion", emotion}};
        // Paths become full URLs on the test server, so a test that wants the clips to load calls
        // serveAudio() first.
        for (auto& n : nlp) r["nlp"].push_back(server->baseUrl() + n);
        return r;
    }
    // Every path gets the same tone; tests tell the clips apart by their URL, not by their sound.
    void serveAudio() {
        for (const char* p : {"/seg/1.mp3", "/seg/2.mp3", "/song.mp3", "/end.mp3"})
            answer(p, InProcessReply::ok(toneMp3()));
    }
    // Tuling synthesis in-process (the stand-in refuses the tokens these tests make up).
    void serveTulingTts() {
        const std::string seg = server->baseUrl() + "/seg/1.mp3";
        answer("/speech/v2/tts",
               InProcessReply::ok(Json{{"code", 200}, {"url", {seg}}, {"nlp", {seg}}, {"token", "t"}}.dump()));
    }
    // GetTuLinApi takes no argument and reads the question from the chat field, so the text has to
    // be set first.
    void typeAndAskTuling(const std::string& text) {
        chatInput()->setText(text);
        pibo::AIImplement::Instance()->GetTuLinApi();
    }
    std::vector<std::string> replyTexts() const {
        std::vector<std::string> v;
        // Other widgets log text events too, so only those of the reply frame are kept.
        for (auto& r : eng->events().ofKind("text"))
            if (r["path"] == "MainCanvas/AIUI/CallBack/Frame/viewport/content/Text") v.push_back(r["text"]);
        return v;
    }
};

TEST_F(PipelineTest, TheStartGreetingIsSpokenWithTheTulingVoice) {
    // Record what the start-up says before it is cleared by startMainScene.
    eng->scenes().loadScene("LoadScene");
    // The start-up is done by hand here, with the host handing over the token itself, because
    // startMainScene would clear the greeting this test looks for.
    eng->host().post("ReceiveAndroidSetting", "HostMethod", "pibo-demo-token");
    ASSERT_TRUE(runUntil([&] { return !says().empty(); }));
    const Json say = says().front();
    // Three signs that the greeting was voiced and not merely shown: the flag on the line, a
    // synthesis request and a clip played.
    EXPECT_TRUE(say["spoken"].get<bool>());
    EXPECT_FALSE(net->to("/speech/v2/tts").empty());
    EXPECT_FALSE(voices().empty());
}

TEST_F(PipelineTest, ARepliesOf120CharactersIsSetWholeAndLongerOnesArePaged) {
    startMainScene();
    serveAudio();
    // The two sides of the limit: 120 is the longest text set whole, 121 the shortest one paged.
    for (size_t n : {size_t(120), size_t(121)}) {
        const std::string tts = chars(n);
        answer("/speech/chat", InProcessReply::ok(reply(tts).dump()));
        eng->events().clear();
        typeAndAskTuling("讲个故事");
        const double t0 = eng->time();
        std::vector<std::pair<double, std::string>> shown;
        double hiddenAt = -1;  // the frame hidden once the whole text was in it
        // Notes each text set while the frame is visible, with its time since the question. The
        // hiding time is taken once, when the text is emptied with the frame already hidden and
        // the last text seen was the whole reply, so an earlier clearing does not count.
        int observer = engine::Text::addObserver([&](const std::string& path, const std::string& t) {
            if (path != "MainCanvas/AIUI/CallBack/Frame/viewport/content/Text") return;
            if (!t.empty() && frameShown())
                shown.emplace_back(eng->time() - t0, t);
            else if (t.empty() && !frameShown() && !shown.empty() && shown.back().second == tts && hiddenAt < 0)
                hiddenAt = eng->time() - t0;
        });
        // Long enough for all pages: the ninth comes 24 s after the first and stays for 3 s more.
        runFor(35);
        // The observer holds references to variables of this loop pass, so it goes before the
        // first ASSERT, which could leave the test early.
        engine::Text::removeObserver(observer);
        ASSERT_FALSE(shown.empty()) << n;
        if (n == 120) {
            EXPECT_EQ(shown.front().second, tts);
            for (auto& [t, text] : shown) EXPECT_EQ(text, tts);
        } else {
            // 14 characters more every 3 s: 9 steps for 121 characters.
            ASSERT_GE(shown.size(), 9u);
            for (size_t i = 0; i < 9; ++i) {
                // Each step shows the text from its start, not just the new part: 14 characters,
                // then 28, and so on. Eight steps reach only 112 of 121; the ninth asks for 126
                // and gets the whole text.
                EXPECT_EQ(shown[i].second, pibo::TextUnits::sub(tts, 0, 14 * (i + 1))) << i;
                // Pages may be off by two frames at 60 frames a second.
                EXPECT_NEAR(shown[i].first - shown[0].first, 3.0 * double(i), 2.0 / 60) << i;
            }
        }
        // Paged, the whole text stays a page's time in the frame, though the wait for the
        // unreported clip (20 s) ends before the last page.
        ASSERT_GE(hiddenAt, 0) << n;
        // The last page appears about 24 s in, after the 20 s clip wait has run out, so hiding the
        // frame when that wait ends would cut it short. The margin is one and a half frames: at
        // least 2.975 s.
        if (n > 120) EXPECT_GE(hiddenAt - shown.back().first, 3 - 1.5 / 60);
        EXPECT_EQ(said(), std::vector<std::string>{tts});
        idle();
    }
}

TEST_F(PipelineTest, LevelThreeSpeaksTheReplyAudioAndLevelFourTheYoudaoVoice) {
    startMainScene();
    serveAudio();
    answer("/speech/chat", InProcessReply::ok(reply("你好呀", 0, {"/seg/1.mp3", "/seg/2.mp3"}).dump()));
    setLevel(3);
    typeAndAskTuling("你好");
    runFor(5);
    // Both segments are voiced, in the order of the reply's "nlp" list.
    EXPECT_EQ(voices(), (std::vector<std::string>{server->baseUrl() + "/seg/1.mp3", server->baseUrl() + "/seg/2.mp3"}));
    EXPECT_TRUE(net->to("/ttsapi").empty());
    idle();

    setLevel(4);
    typeAndAskTuling("你好");
    runFor(6);
    ASSERT_EQ(net->to("/ttsapi").size(), 1u);
    EXPECT_EQ(net->to("/ttsapi")[0]->fields()[0].value, "你好呀");
    // The synthesised clip is stored locally under "bd_" plus the text, and the voice is then
    // played from that stored name instead of a URL.
    EXPECT_TRUE(pibo::FileManager::Instance()->CheckLocalAudio("bd_你好呀"));
    // One clip, although the same reply still carries two segments: at level 4 its own audio is
    // not used.
    ASSERT_EQ(voices().size(), 1u);
    EXPECT_EQ(voices()[0], pibo::FileManager::EncAndCut("bd_你好呀"));
    EXPECT_EQ(said(), std::vector<std::string>{"你好呀"});
}

TEST_F(PipelineTest, EmotionCodesPickTheMotionOfTheirLevel) {
    // Takes the place of the random choice and picks the upper end of the range, so each expected
    // name below is the last motion of its range.
    auto max = [](int, int hi) { return hi; };
    struct Case {
        int emotion, level;
        const char* motion;
    };
    // The level matters as much as the code: 10200 gives Happy1 at level 1 and happy1 at level 3,
    // names that differ only in case. An unlisted code such as 99 falls to the blink group, and
    // the levels above 5 tried here give no motion at all.
    const Case cases[] = {
        {10200, 1, "happy-Happy1"},
        {10200, 3, "happy-happy1"},
        {11000, 2, "happy-happy4"},
        {10900, 4, "happy-happy3"},
        {20100, 1, "angry-Angry2"},
        {20500, 5, "angry-Angry4"},
        {20800, 1, "fear-Fear1"},
        {20900, 3, "fear-Fear1"},
        {20900, 2, "fear-Fear2"},
        {21200, 1, "sad-Sad1"},
        {21000, 4, "sad-Sad4"},
        {0, 1, "blink-hello"},
        {0, 2, "blink-Body1"},
        {20600, 3, "blink-Hand3"},
        {99, 4, "blink-Hand2"},
        {0, 5, "blink-Angry2"},
        {10200, 6, ""},
        {0, 7, ""},
        {21000, 9, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pibo::AIImplement::MotionFor(c.emotion, c.level, max), c.motion) << c.emotion << " at " << c.level;
    // The lower end of every range.
    EXPECT_EQ(pibo::AIImplement::MotionFor(20100, 2, [](int lo, int) { return lo; }), "angry-Angry1");
}

TEST_F(PipelineTest, ALevelFourReplyWithASongPlaysItAndDoesNotSpeakTheText) {
    startMainScene();
    serveAudio();
    Json r = reply("给你唱首歌");
    // The "func" block is what makes this a song. Its operateState comes back below as the last
    // field of the turn's log, as the text "1003".
    r["func"] = {{"title", "小星星"}, {"url", server->baseUrl() + "/song.mp3"}, {"operateState", 1003}};
    answer("/speech/chat", InProcessReply::ok(r.dump()));
    setLevel(4);
    typeAndAskTuling("唱首歌");
    runFor(3);
    // Only the song is voiced; the segment that reply() adds by default is left out.
    EXPECT_EQ(voices(), std::vector<std::string>{server->baseUrl() + "/song.mp3"});
    EXPECT_TRUE(said().empty());
    EXPECT_TRUE(net->to("/ttsapi").empty());
    // The turn is logged with the song's status.
    ASSERT_TRUE(runUntil([&] { return !net->to("/apinew/QuestionAisay").empty(); }));
    const auto& log = net->to("/apinew/QuestionAisay").back()->fields();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1].value, "1");
    EXPECT_EQ(log[3].value, "唱首歌");
    EXPECT_EQ(log[4].value, "1003");
}

TEST_F(PipelineTest, TheTokenRefreshSendsOldAndNewParametersOnce) {
    startMainScene();
    serveAudio();
    int calls = 0;
    bool refuseTwice = false;
    // Refuses the first call and, once refuseTwice is set, every call. The flag is captured by
    // reference, so the second half of the test changes the behaviour without setting a new
    // answer. The number in each token tells which refusal it came from.
    answer("/speech/chat", [&](const engine::HttpRequest&) {
        ++calls;
        if (calls == 1 || refuseTwice)
            return InProcessReply::ok(
                Json{{"code", 40002}, {"msg", "token invalid value"}, {"token", "fresh-" + std::to_string(calls)}}
                    .dump());
        return InProcessReply::ok(reply("好的").dump());
    });
    typeAndAskTuling("你好");
    runFor(3);
    auto sent = net->to("/speech/chat");
    // The refused request and one retry.
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[1]->fields().size(), 2u);
    const Json oldP = Json::parse(sent[1]->fields()[0].value), newP = Json::parse(sent[1]->fields()[1].value);
    // The old parameters go out again unchanged, text for text, and only the second field carries
    // the token from the refusal.
    EXPECT_EQ(sent[1]->fields()[0].value, sent[0]->fields()[0].value);
    EXPECT_EQ(newP["token"], "fresh-1");
    EXPECT_EQ(oldP["textStr"], "你好");
    EXPECT_EQ(said(), std::vector<std::string>{"好的"});
    idle();

    // A second refusal ends the turn with the line.
    serveTulingTts();
    refuseTwice = true;
    calls = 0;
    typeAndAskTuling("你好");
    runFor(4);
    // Two requests although every call is refused: the app renews the token once and does not ask
    // a third time.
    EXPECT_EQ(net->to("/speech/chat").size(), 2u);
    EXPECT_EQ(said(), std::vector<std::string>{"Pibo想休息一下"});
    // One of the two being inactive is enough, since the load view cannot be seen while the AIUI
    // above it is off.
    EXPECT_FALSE(obj("MainCanvas/AIUI")->activeSelf() && ui()->LoadView()->activeSelf());
}

TEST_F(PipelineTest, FailedTextTurnsSayWhatTheChildShouldHear) {
    startMainScene();
    serveAudio();
    struct Case {
        const char* input;
        std::string body;
        std::vector<std::string> said;
    };
    // Three outcomes are covered. An empty question gets its own line even though a good reply is
    // waiting; a body that cannot be read, or has neither code nor emotion, gets the "upgrade"
    // line; a body with an error code is dropped in silence.
    const std::vector<Case> cases = {
        {"", reply("x").dump(), {"你想和Pibo聊点啥呢?"}},
        {"你好", "garbage", {"这个问题得等Pibo升级才能解答喔~"}},
        {"你好", Json{{"tts", "no emotion"}, {"token", "t"}}.dump(), {"这个问题得等Pibo升级才能解答喔~"}},
        {"你好", Json{{"code", 500}, {"err", "service busy"}}.dump(), {}},
        {"你好", Json{{"code", 40001}, {"msg", "ak invalid"}}.dump(), {}},
        // "err" inside the words of an answer is no error.
        {"Jerry爱吃什么", reply("Jerry爱吃cherry和strawberry").dump(), {"Jerry爱吃cherry和strawberry"}},
    };
    for (const auto& c : cases) {
        answer("/speech/chat", InProcessReply::ok(c.body));
        typeAndAskTuling(c.input);
        runFor(4);
        EXPECT_EQ(said(), c.said) << c.body;
        // However the turn ends, the load view must be gone, or the child would be left waiting.
        EXPECT_FALSE(ui()->LoadView()->activeSelf()) << c.body;
        idle();
    }
}

TEST_F(PipelineTest, ARecordedTurnSharesItsTypeAndAsrWithTheNextSynthesis) {
    startMainScene();
    serveAudio();
    // Right after start the chat record carries no token and "asr" 0.
    const Json start = pibo::SoDataManager::Instance()->tulinData->GetchatParameters()->toJson();
    // The starting value, so that the 2 found later is known to come from the recorded turn.
    EXPECT_EQ(start["asr"], 0);
    const std::string wav = dir.file("rec.wav");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // recording is read. They need not be a playable WAV, as the upload is only compared byte for
    // byte.
    std::ofstream(wav, std::ios::binary) << "RIFF....WAVEfmt ";
    Json r = reply("我听到了");
    r["asr"] = "你好";
    answer("/speech/chat", InProcessReply::ok(r.dump()));
    int done = 0;
    pibo::AIImplement::Instance()->RecordAndReques(wav, [&] { ++done; });
    runFor(4);
    EXPECT_EQ(done, 1);
    auto chat = net->to("/speech/chat");
    ASSERT_EQ(chat.size(), 1u);
    ASSERT_EQ(chat[0]->fields().size(), 2u);
    EXPECT_TRUE(chat[0]->fields()[1].binary);
    // The recording travels as it is, in the second field after the parameters.
    EXPECT_EQ(chat[0]->fields()[1].value, readBytes(wav));
    const Json p = Json::parse(chat[0]->fields()[0].value);
    EXPECT_EQ(p["type"], 0);
    EXPECT_EQ(p["asr"], 2);
    EXPECT_EQ(said(), std::vector<std::string>{"我听到了"});
    idle();
    // The next line's synthesis request carries the same record.
    pibo::AIController::Instance()->TuLinOnlyVoice("一句新的话");
    runFor(2);
    // No answer is set for this route, so only the request is checked and not what becomes of the
    // synthesis.
    auto tts = net->to("/speech/v2/tts");
    ASSERT_FALSE(tts.empty());
    const Json body = Json::parse(tts.back()->encodeBody().bytes);
    EXPECT_EQ(body.begin().key(), "parameters");
    EXPECT_EQ(body["parameters"]["type"], 0);
    // The type and "asr" of the recorded turn are still there after idle(), because both requests
    // are built from one shared record.
    EXPECT_EQ(body["parameters"]["asr"], 2);
    EXPECT_EQ(body["parameters"]["text"], "一句新的话");
    EXPECT_EQ(body["parameters"]["textStr"], "");
    // The token came with the chat reply, so the reply must have updated the shared record before
    // this request was built.
    EXPECT_EQ(body["parameters"]["token"], "tok-next");
}

TEST_F(PipelineTest, AnUnreadableRecordingSaysTheLineAndDropsTheReply) {
    startMainScene();
    serveAudio();
    // A good reply is set on purpose: that its text is not said shows it was dropped, not that
    // none came.
    answer("/speech/chat", InProcessReply::ok(reply("不该说").dump()));
    int done = 0;
    pibo::AIImplement::Instance()->RecordAndReques(dir.file("missing.wav"), [&] { ++done; });
    runFor(6);
    auto chat = net->to("/speech/chat");
    ASSERT_EQ(chat.size(), 1u);
    // The request still goes out, with 1024 zero bytes where the recording would be.
    EXPECT_EQ(chat[0]->fields()[1].value, std::string(1024, '\0'));
    EXPECT_EQ(said(), std::vector<std::string>{"我的伙伴,你聊的太快了,Pibo反应不过来,可以聊慢一点吗"});
    // The completion is not called in this case, so a caller cannot count on it to learn that the
    // turn is over.
    EXPECT_EQ(done, 0);
}

TEST_F(PipelineTest, ARecordedTurnIsAnsweredUnlessTheServiceMarksAnError) {
    startMainScene();
    serveAudio();
    const std::string wav = dir.file("rec.wav");
    std::ofstream(wav, std::ios::binary) << "RIFF";
    Json heard = reply("cherry和strawberry都好吃");
    heard["asr"] = "Jerry喜欢什么水果";
    struct Case {
        std::string body;
        std::vector<std::string> said;
    };
    // The first reply has "err" inside the words of both the answer and the question and is still
    // spoken. The other two are errors by their code, one with an "err" field and one without.
    const std::vector<Case> cases = {
        {heard.dump(), {"cherry和strawberry都好吃"}},
        {Json{{"code", 40003}, {"err", "speech missing"}}.dump(), {}},
        {Json{{"code", 500}, {"token", "t"}}.dump(), {}},
    };
    for (const auto& c : cases) {
        answer("/speech/chat", InProcessReply::ok(c.body));
        int done = 0;
        pibo::AIImplement::Instance()->RecordAndReques(wav, [&] { ++done; });
        runFor(4);
        EXPECT_EQ(said(), c.said) << c.body;
        // An error reply is silent but still completes the turn, unlike an unreadable recording or
        // a second refusal.
        EXPECT_EQ(done, 1) << c.body;
        idle();
    }
}

TEST_F(PipelineTest, ARecordedTurnsTokenRefreshSendsOldParametersSpeechAndNewParameters) {
    startMainScene();
    serveAudio();
    int calls = 0;
    answer("/speech/chat", [&](const engine::HttpRequest&) {
        if (++calls == 1)
            return InProcessReply::ok(Json{{"code", 40002}, {"msg", "token invalid value"}, {"token", "fresh"}}.dump());
        return InProcessReply::ok(reply("好的").dump());
    });
    const std::string wav = dir.file("rec.wav");
    std::ofstream(wav, std::ios::binary) << "RIFF";
    // The completion is left out here, as it is optional.
    pibo::AIImplement::Instance()->RecordAndReques(wav);
    runFor(3);
    auto chat = net->to("/speech/chat");
    ASSERT_EQ(chat.size(), 2u);
    const auto& f = chat[1]->fields();
    // Two fields share the name "parameters", so they can only be told apart by position: the old
    // ones first, the recording, then the new ones.
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].name, "parameters");
    EXPECT_EQ(f[0].value, chat[0]->fields()[0].value);
    EXPECT_EQ(f[1].name, "speech");
    // The retry carries the whole recording again, not just the new token.
    EXPECT_EQ(f[1].value, "RIFF");
    EXPECT_EQ(f[2].name, "parameters");
    EXPECT_EQ(Json::parse(f[2].value)["token"], "fresh");
    EXPECT_EQ(said(), std::vector<std::string>{"好的"});
}

TEST_F(PipelineTest, TwoRefusalsEndARecordedTurnWithoutItsCompletion) {
    startMainScene();
    serveAudio();
    serveTulingTts();
    answer("/speech/chat",
           InProcessReply::ok(Json{{"code", 40002}, {"msg", "token invalid value"}, {"token", "n"}}.dump()));
    const std::string wav = dir.file("rec.wav");
    std::ofstream(wav, std::ios::binary) << "RIFF";
    int done = 0;
    pibo::AIImplement::Instance()->RecordAndReques(wav, [&] { ++done; });
    runFor(4);
    // Every call is refused, so this is the first request and its one retry. The line that follows
    // is voiced through the synthesis set up above.
    EXPECT_EQ(net->to("/speech/chat").size(), 2u);
    EXPECT_EQ(said(), std::vector<std::string>{"Pibo想休息一下"});
    EXPECT_EQ(done, 0);
}

TEST_F(PipelineTest, TheGrowthStageTitleIsSaidByLevel) {
    startMainScene();
    struct Case {
        const char* title;
        int level;
        bool spoken;
    };
    // Each titled stage is tried at a level where it is said and at the next one, where it is not:
    // 第一阶段 stops between 1 and 2, 成长之路 between 4 and 5. Another title is said even at 5.
    const Case cases[] = {{"第一阶段", 1, true},
                          {"第一阶段", 2, false},
                          {"成长之路", 4, true},
                          {"成长之路", 5, false},
                          {"别的", 5, true}};
    for (const auto& c : cases) {
        answer("/apinew/QuestionOneday",
               InProcessReply::ok(Json{{"code", 200}, {"data", {{"title", c.title}}}}.dump()));
        setLevel(c.level);
        pibo::AIController::Instance()->StartInteraction();
        runFor(3);
        EXPECT_EQ(!said().empty(), c.spoken) << c.title << " " << c.level;
        idle();
    }
    answer("/apinew/QuestionOneday", InProcessReply::ok(R"({"code":-200,"data":null,"msg":"token invalid"})"));
    pibo::AIController::Instance()->StartInteraction();
    runFor(3);
    // The level is still 5 from the last case, where a title was spoken, so the silence comes from
    // the reply, which has no data to read a title from.
    EXPECT_TRUE(said().empty());
}

TEST_F(PipelineTest, ClosingTheFrameDuringAPagedReplyStopsPagingAndSilencesTheVoice) {
    startMainScene();
    serveAudio();
    // Clips under /seg/ last 5 s, so after the 4 s below the first is still playing and the second
    // has not begun.
    host->durations["/seg/"] = 5;
    // 200 characters are over the limit of 120 and need 15 pages at 3 s each, so paging is far
    // from done when the frame is closed.
    answer("/speech/chat", InProcessReply::ok(reply(chars(200), 0, {"/seg/1.mp3", "/seg/2.mp3"}).dump()));
    typeAndAskTuling("讲故事");
    runFor(4);
    ASSERT_TRUE(talk()->isPlaying() || frameShown());
    const size_t voicesBefore = voices().size();
    ui()->CloseCallBackFrame();
    EXPECT_FALSE(talk()->isPlaying());
    EXPECT_FALSE(frameShown());
    // Cleared after the closing, so the checks below see only what came later.
    eng->events().clear();
    // Longer than the rest of the first clip and several page steps, so a second clip or another
    // page would show up.
    runFor(10);
    EXPECT_TRUE(replyTexts().empty());
    EXPECT_TRUE(voices().empty());
    // Counted before the frame was closed: it confirms that one segment had been voiced and a
    // second was still to come.
    EXPECT_EQ(voicesBefore, 1u);
}

TEST_F(PipelineTest, ServiceFaultsOnTheTulingChatLeaveTheAppWorking) {
    startMainScene();
    struct Case {
        const char* kind;
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"garbage", {"这个问题得等Pibo升级才能解答喔~"}},
        {"http500", {"这个问题得等Pibo升级才能解答喔~"}},
        {"invalid_token", {}},  // code -200: an error reply, dropped
    };
    for (const auto& c : cases) {
        // No answer() is set for the chat route in this test, so the requests reach the test
        // server, where the fault applies.
        fault("/speech/chat", c.kind);
        typeAndAskTuling("你好");
        runFor(5);
        EXPECT_EQ(said(), c.said) << c.kind;
        EXPECT_FALSE(ui()->LoadView()->activeSelf()) << c.kind;
        idle();
    }
    // A stalled reply holds its turn; the next turn replaces it and is answered.
    fault("/speech/chat", "stall", 1, 3000);
    typeAndAskTuling("你好");
    runFor(0.5);
    EXPECT_TRUE(ui()->LoadView()->activeSelf());
    // Asked while the first question still waits for its reply.
    typeAndAskTuling("你好");
    ASSERT_TRUE(runUntil([&] { return !said().empty(); }, 30));
    // Extra time for a late line from the replaced turn; the count of one shows that none was
    // said.
    runFor(5);
    EXPECT_EQ(said().size(), 1u);
    EXPECT_NE(said()[0], "这个问题得等Pibo升级才能解答喔~");
}

}  // namespace
