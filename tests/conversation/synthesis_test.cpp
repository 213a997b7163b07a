#include "conversation/support/ServerFixture.h"

#include "app/character/Player_Body_Collider_Controller.h"
#include "app/conversation/AuthV3Util.h"
#include "app/frame/TextUnits.h"
#include "server/SpeechSynth.h"

using namespace convtest;
using engine::InProcessReply;

namespace {

// Each character is three bytes in UTF-8 but one UTF-16 unit, so n is the length in the units that
// the limits below count. The characters alternate, so a cut that is off by one gives a different
// string.
std::string chars(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += (i % 2 ? "声" : "音");
    return s;
}

TEST(AuthV3Test, InputCountsUtf16Units) {
    struct Case {
        std::string q, input;
    };
    const std::string ascii21 = "abcdefghijklmnopqrstu";
    const std::string han20 = chars(20), han21 = chars(21);
    const std::vector<Case> cases = {
        {ascii21, "abcdefghij21lmnopqrstu"},
        {ascii21.substr(0, 20), ascii21.substr(0, 20)},
        {han20, han20},
        {han21, pibo::TextUnits::sub(han21, 0, 10) + "21" + pibo::TextUnits::sub(han21, 11, 10)},
        // An emoji is two units: 19 letters and one emoji are 21 units.
        {std::string(19, 'a') + "\xF0\x9F\x98\x80",
         std::string(10, 'a') + "21" + std::string(8, 'a') + "\xF0\x9F\x98\x80"},
        // A cut through it leaves half a pair: U+FFFD.
        {std::string(9, 'a') + "\xF0\x9F\x98\x80" + std::string(11, 'b'),
         std::string(9, 'a') + "\xEF\xBF\xBD" + "22" + std::string(10, 'b')},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pibo::AuthV3Util::getInput(c.q), c.input) << c.q;
    EXPECT_EQ(pibo::AuthV3Util::getInput(std::nullopt), "");
}

TEST(AuthV3Test, SignIsUpperHexSha256AndParamsComeInOrder) {
    EXPECT_EQ(pibo::AuthV3Util::encrypt("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    // The sign hashes key, text, salt, time and secret, joined in that order with nothing between
    // them.
    EXPECT_EQ(pibo::AuthV3Util::calculateSign("k", "s", "q", "salt", "1"), pibo::AuthV3Util::encrypt("kqsalt1s"));
    pibo::AuthV3Util::Params p = {{"q", "你好"}};
    pibo::AuthV3Util::addAuthParams("k", "s", p);
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[1], (std::pair<std::string, std::string>{"appKey", "k"}));
    EXPECT_EQ(p[2].second.size(), 36u);
    EXPECT_EQ(p[4].second, "v3");
    // The salt and the time are made inside addAuthParams, so the expected sign is computed from
    // the values found at indexes 2 and 3.
    EXPECT_EQ(p[5].second, pibo::AuthV3Util::calculateSign("k", "s", "你好", p[2].second, p[3].second));
}

class SynthesisTest : public ServerFixture {};

// A second of speech-like MP3, then the same broken off before its end or with bytes zeroed
// in the middle: each still starts like audio.
std::string wholeMp3() {
    return pibo::server::SpeechSynth::encodeMp3(pibo::server::SpeechSynth::tone(1.0, 22050), 22050);
}
std::string cutMp3() {
    const std::string mp3 = wholeMp3();
    return mp3.substr(0, mp3.size() - 50);
}
std::string damagedMp3() {
    std::string mp3 = wholeMp3();
    std::fill(mp3.begin() + mp3.size() / 2, mp3.begin() + mp3.size() / 2 + 300, '\0');
    return mp3;
}

TEST_F(SynthesisTest, AYoudaoRequestIsSignedAndOrderedAsTheServiceWants) {
    startMainScene(4);
    setLevel(4);
    pibo::AIController::Instance()->TuLinWTV("你好,我是Pibo");
    runFor(6);
    auto yd = net->to("/ttsapi");
    ASSERT_EQ(yd.size(), 1u);
    std::vector<std::string> names;
    for (auto& f : yd[0]->fields()) names.push_back(f.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"q", "appKey", "salt", "curtime", "signType", "sign", "voiceName", "format"}));
    EXPECT_EQ(yd[0]->fields()[6].value, "shushuaizhu");
    EXPECT_EQ(yd[0]->fields()[7].value, "mp3");
    EXPECT_EQ(yd[0]->requestHeader("Content-Type"), "application/x-www-form-urlencoded");
    // The stand-in accepted the signature: the reply was a clip and was played from the cache.
    EXPECT_TRUE(pibo::FileManager::Instance()->CheckLocalAudio("bd_你好,我是Pibo"));
    ASSERT_EQ(says().size(), 1u);
    EXPECT_EQ(says()[0]["text"], "你好,我是Pibo");
    EXPECT_TRUE(says()[0]["frame"].get<bool>());
}

TEST_F(SynthesisTest, LongTextsGoThroughStoryModeInParts) {
    startMainScene(4);
    setLevel(4);
    answer("/ttsapi", InProcessReply::ok(toneMp3()));
    struct Case {
        size_t length;
        std::vector<size_t> parts;
    };
    // A part holds at most 400 units: 400 still goes out as one request, and 401 becomes 400 and
    // 1.
    for (const Case& c : {Case{399, {399}}, Case{400, {400}}, Case{401, {400, 1}}}) {
        const size_t before = net->to("/ttsapi").size();
        const std::string text = chars(c.length);
        pibo::AIImplement::Instance()->BaiduTts(text);
        runFor(8);
        auto yd = net->to("/ttsapi");
        ASSERT_EQ(yd.size() - before, c.parts.size()) << c.length;
        for (size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ(pibo::TextUnits::length(yd[before + i]->fields()[0].value), c.parts[i]) << c.length;
        // Story mode thinks while it waits; a short text does not.
        idle();
    }
}

TEST_F(SynthesisTest, TheSameTulingLineTwiceIsSynthesisedOnce) {
    startMainScene();
    setLevel(2);
    pibo::AIController::Instance()->TuLinOnlyVoice("小伙伴你好");
    runFor(4);
    EXPECT_EQ(net->to("/speech/v2/tts").size(), 1u);
    EXPECT_EQ(said(), std::vector<std::string>{"小伙伴你好"});
    EXPECT_TRUE(pibo::FileManager::Instance()->CheckLocalAudio("小伙伴你好"));
    idle();
    // The second time it plays from the cache with no request.
    pibo::AIController::Instance()->TuLinOnlyVoice("小伙伴你好");
    runFor(2);
    EXPECT_EQ(said(), std::vector<std::string>{"小伙伴你好"});
    EXPECT_TRUE(net->to("/speech/v2/tts").empty());
    EXPECT_EQ(voices(), std::vector<std::string>{pibo::FileManager::EncAndCut("小伙伴你好")});
}

TEST_F(SynthesisTest, AYoudaoReplyThatIsNotAudioIsNotCachedAndTheLineEnds) {
    startMainScene(4);
    setLevel(4);
    struct Case {
        const char* name;
        InProcessReply reply;
    };
    const std::vector<Case> cases = {
        {"json error", InProcessReply::ok(R"({"errorCode":"202"})")},
        {"http 500", InProcessReply::withStatus(500, "oops")},
        {"not mp3", InProcessReply::ok(std::string(2000, 'x'))},
        {"dropped", InProcessReply::fail("Connection reset")},
        {"cut off", InProcessReply::ok(cutMp3())},
        {"damaged on the way", InProcessReply::ok(damagedMp3())},
    };
    for (const auto& c : cases) {
        answer("/ttsapi", c.reply);
        int done = 0;
        const std::string line = std::string("一句话 ") + c.name;
        pibo::AIImplement::Instance()->BaiduTts(line, [&] { ++done; });
        runFor(3);
        EXPECT_FALSE(pibo::FileManager::Instance()->CheckLocalAudio("bd_" + line)) << c.name;
        EXPECT_EQ(done, 1) << c.name;
        EXPECT_TRUE(voices().empty()) << c.name;
        EXPECT_FALSE(ui()->LoadView()->activeSelf()) << c.name;
        idle();
    }
    // The same against the service's own faults.
    net->routes.erase("/ttsapi");
    for (const char* kind : {"garbage", "http500"}) {
        fault("/ttsapi", kind);
        int done = 0;
        const std::string line = std::string("故障 ") + kind;
        pibo::AIImplement::Instance()->BaiduTts(line, [&] { ++done; });
        runFor(3);
        EXPECT_FALSE(pibo::FileManager::Instance()->CheckLocalAudio("bd_" + line)) << kind;
        EXPECT_EQ(done, 1) << kind;
        idle();
    }
    // The next line works.
    int done = 0;
    pibo::AIImplement::Instance()->BaiduTts("下一句", [&] { ++done; });
    runFor(5);
    EXPECT_TRUE(pibo::FileManager::Instance()->CheckLocalAudio("bd_下一句"));
    EXPECT_EQ(done, 1);
}

// A Tuling line whose audio arrives cut off or damaged is played as far as it goes, but not
// kept: the next time it is synthesised again.
TEST_F(SynthesisTest, ATulingLineIsKeptOnlyWhenItsAudioArrivedWhole) {
    startMainScene();
    setLevel(2);
    const std::string audio = server->baseUrl() + "/test/line.mp3";
    answer("/speech/v2/tts",
           InProcessReply::ok(engine::Json{{"code", 200}, {"url", {audio}}, {"nlp", {audio}}}.dump()));
    struct Case {
        const char* name;
        std::string bytes;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"whole", wholeMp3(), true},
        {"cut off", cutMp3(), false},
        {"damaged on the way", damagedMp3(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("/test/line.mp3", InProcessReply::ok(c.bytes));
        const std::string line = std::string("小伙伴 ") + c.name;
        pibo::AIController::Instance()->TuLinOnlyVoice(line);
        runFor(4);
        EXPECT_EQ(pibo::FileManager::Instance()->CheckLocalAudio(line), c.kept);
        idle();
    }
}

TEST_F(SynthesisTest, AFailedTulingSynthesisEndsTheLineSilentlyAndItsCallerGoesOn) {
    startMainScene();
    setLevel(2);
    // No reply, an error reply or a reply that names no audio: nothing is said, the completion
    // runs (a wake-word turn listens again).
    for (const char* kind : {"http500", "drop", "garbage", "invalid_token"}) {
        fault("/speech/v2/tts", kind);
        int done = 0;
        pibo::AIController::Instance()->TuLinWTV(std::string("出错的话") + kind, [&] { ++done; });
        runFor(3);
        EXPECT_EQ(done, 1) << kind;
        EXPECT_TRUE(said().empty()) << kind;
        EXPECT_TRUE(voices().empty()) << kind;
        idle();
    }
    // Replies the service marks as errors (an "err" field, a code other than 200), with and
    // without the reply frame: refused, logged, and the caller goes on.
    struct Refusal {
        const char* reply;
        bool withFrame;
        const char* logged;
    };
    const std::vector<Refusal> refusals = {
        {R"({"code":40001,"err":"bad ak"})", true, "访问AIwifi语音合成接口异常"},
        {R"({"code":200,"err":"quota"})", true, "访问AIwifi语音合成接口异常"},
        {R"({"code":40001,"err":"bad ak"})", false, "access the api of tulin tts is fail"},
        {R"({"code":500,"url":[]})", false, "access the api of tulin tts is fail"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(std::string(r.reply) + (r.withFrame ? " with the frame" : " voice only"));
        answer("/speech/v2/tts", InProcessReply::ok(r.reply));
        logs->clear();
        int refused = 0;
        const std::string line = std::string("被拒的话") + r.reply;
        if (r.withFrame)
            pibo::AIController::Instance()->TuLinWTV(line, [&] { ++refused; });
        else
            pibo::AIController::Instance()->TuLinOnlyVoice(line, [&] { ++refused; });
        runFor(3);
        EXPECT_EQ(refused, 1);
        EXPECT_TRUE(said().empty());
        EXPECT_TRUE(logs->contains(r.logged));
        idle();
    }
    net->routes.erase("/speech/v2/tts");
    idle();
    // Lines with "err" inside a word are spoken, with and without the reply frame.
    for (const char* line : {"Jerry爱吃strawberry", "cherry很甜"}) {
        int done = 0;
        pibo::AIController::Instance()->TuLinWTV(line, [&] { ++done; });
        runFor(7);  // two pages of the frame
        EXPECT_EQ(said(), std::vector<std::string>{line});
        EXPECT_EQ(done, 1) << line;
        idle();
    }
    pibo::AIController::Instance()->TuLinOnlyVoice("Jerry说error");
    runFor(4);
    EXPECT_EQ(said(), std::vector<std::string>{"Jerry说error"});
}

TEST_F(SynthesisTest, ALevelOneLineWithTheFramePagesItsText) {
    startMainScene();
    setLevel(1);
    const std::string line = chars(30);
    std::vector<std::pair<double, std::string>> shown;
    const double t0 = eng->time();
    int observer = engine::Text::addObserver([&](const std::string& path, const std::string& t) {
        if (path == "MainCanvas/AIUI/CallBack/Frame/viewport/content/Text" && !t.empty())
            shown.emplace_back(eng->time() - t0, t);
    });
    pibo::AIController::Instance()->TuLinWTV(line);
    runFor(8);
    engine::Text::removeObserver(observer);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0].second, pibo::TextUnits::sub(line, 0, 14));
    EXPECT_EQ(shown[1].second, pibo::TextUnits::sub(line, 0, 28));
    EXPECT_EQ(shown[2].second, line);
    EXPECT_NEAR(shown[2].first - shown[0].first, 6, 2.0 / 60);
}

}  // namespace

namespace {

// The reply frame's text and the voice channel's clips while one line is said.
struct LineSeen {
    double wholeAt = -1;                           // the whole line first in the frame
    double hiddenAt = -1;                          // the frame hidden after that
    bool pagedBack = false;                        // a page shorter than one before it, before the frame hid
    std::vector<std::pair<double, double>> clips;  // start and length on the voice channel
};

}  // namespace

// Lines seen cut: the fall-down line and the forgiving line, whose clips are shorter than a
// page, or longer than the whole seconds the host reports; two segments; the cached clip; the
// Youdao voice.
TEST_F(SynthesisTest, ALineIsSeenWholeAndHeardToItsEnd) {
    startMainScene();
    const std::string base = server->baseUrl();
    const std::string longClip =
        pibo::server::SpeechSynth::encodeMp3(pibo::server::SpeechSynth::tone(2.8, 22050), 22050);
    answer("/seg/short.mp3", InProcessReply::ok(toneMp3()));
    answer("/seg/long1.mp3", InProcessReply::ok(longClip));
    // Segments longer than a page, so that a pager restarted with the second one goes back.
    const std::string slowClip =
        pibo::server::SpeechSynth::encodeMp3(pibo::server::SpeechSynth::tone(3.6, 22050), 22050);
    answer("/seg/slow1.mp3", InProcessReply::ok(slowClip));
    answer("/seg/slow2.mp3", InProcessReply::ok(slowClip));
    answer("/ttsapi", InProcessReply::ok(longClip));
    const std::string fallDown = pibo::Player_Body_Collider_Controller::kFallDownTalk;
    const std::string forgiving = "好的，我原谅你了，知错就改就是好孩子，我们以后还是好朋友哦";
    struct Case {
        const char* what;
        int level;
        std::string line;
        std::vector<std::string> segments;  // the Tuling synthesis's audio
        bool cached;                        // the line's clip is in the cache already
    };
    const std::vector<Case> cases = {
        {"short clip", 1, fallDown, {"/seg/short.mp3"}, false},
        {"clip longer than reported", 1, forgiving, {"/seg/long1.mp3"}, false},
        {"two segments", 2, chars(30), {"/seg/slow1.mp3", "/seg/slow2.mp3"}, false},
        {"cached", 1, forgiving, {}, true},
        {"youdao", 4, fallDown, {}, false},
    };
    const std::string textPath = "MainCanvas/AIUI/CallBack/Frame/viewport/content/Text";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setLevel(c.level);
        Json tts = {{"code", 200}, {"url", Json::array()}, {"nlp", Json::array()}, {"token", "t"}};
        for (auto& seg : c.segments) tts["nlp"].push_back(base + seg);
        answer("/speech/v2/tts", InProcessReply::ok(tts.dump()));
        // The host reports whole seconds, cut down: 2 for the 2.8 s clips, 3 for the 3.6 s ones.
        host->durations = {{"/seg/long", 2},
                           {"/seg/slow", 3},
                           {pibo::FileManager::EncAndCut(c.line), 2},
                           {pibo::FileManager::EncAndCut("bd_" + c.line), 2}};
        if (c.cached) pibo::FileManager::Instance()->WriteAudio(longClip, c.line);

        LineSeen seen;
        double doneAt = -1;
        const double t0 = eng->time();
        std::string page;  // the longest page so far
        int observer = engine::Text::addObserver([&](const std::string& path, const std::string& t) {
            if (path != textPath || seen.hiddenAt >= 0 || t.empty()) {
                if (path == textPath && t.empty() && seen.wholeAt >= 0 && !frameShown() && seen.hiddenAt < 0)
                    seen.hiddenAt = eng->time() - t0;
                return;
            }
            if (t.size() < page.size()) seen.pagedBack = true;
            page = t;
            if (t == c.line && seen.wholeAt < 0) seen.wholeAt = eng->time() - t0;
        });
        pibo::AIController::Instance()->TuLinWTV(c.line, [&] { doneAt = eng->time() - t0; });
        runUntil([&] { return doneAt >= 0; });
        engine::Text::removeObserver(observer);
        for (auto& v : eng->events().ofKind("voice"))
            if (v["source"].get<std::string>().find("TalkMusic") != std::string::npos)
                seen.clips.emplace_back(v["t"].get<double>() - t0, v["length"].get<double>());

        EXPECT_GE(doneAt, 0);
        EXPECT_GE(seen.wholeAt, 0) << "the whole line was never in the frame";
        EXPECT_GE(seen.hiddenAt, 0);
        // The last page stays a page's time.
        EXPECT_GE(seen.hiddenAt - seen.wholeAt, 3 - 1.5 / 60);
        EXPECT_FALSE(seen.pagedBack);
        EXPECT_FALSE(frameShown());
        EXPECT_EQ(seen.clips.size(), std::max<size_t>(1, c.segments.size()));
        for (size_t i = 0; i + 1 < seen.clips.size(); ++i)
            EXPECT_GE(seen.clips[i + 1].first, seen.clips[i].first + seen.clips[i].second - 1.5 / 60)
                << "clip " << i << " cut";
        if (!seen.clips.empty())
            EXPECT_GE(seen.hiddenAt, seen.clips.back().first + seen.clips.back().second - 1.5 / 60);
        EXPECT_GE(doneAt, seen.hiddenAt);
        idle();
    }
}
