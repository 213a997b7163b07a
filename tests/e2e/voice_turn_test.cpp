// The pibo player with the microphone and the Spark plug-in: a scripted hold-to-talk turn with a
// WAV file through cloud recognition, and a Spark reply spoken by the host's own voice.
#include <cmath>
#include <cstdint>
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

// One second of a 440-Hz tone at 16000 samples per second, 16-bit mono.
std::string toneWav(double seconds) {
    // The length is the caller's: 1.5 seconds gives 24000 samples, which is 48000 bytes of data
    // behind a 44-byte header.
    const uint32_t rate = 16000, n = uint32_t(seconds * rate);
    std::string b = "RIFF";
    // WAV numbers are little-endian. Shifting the bytes out one by one gives that order on any
    // host.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto put16 = [&](uint16_t v) {
        b.push_back(char(v & 0xff));
        b.push_back(char(v >> 8));
    };
    // The RIFF size counts what follows this field: 36 more header bytes and the samples, 48036
    // for 1.5 seconds.
    put32(36 + n * 2);
    b += "WAVEfmt ";
    // The format block has 16 bytes in fixed order: PCM, one channel, the sample rate, bytes per
    // second, bytes per sample frame and bits per sample.
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    b += "data";
    put32(n * 2);
    // The value goes through int16_t first, because converting a negative double straight to an
    // unsigned type is undefined. The peak of 8000 stays well inside the 16-bit range.
    for (uint32_t i = 0; i < n; ++i) put16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    return b;
}

// One server serves the whole suite, while each test has its own scratch directory and so its own
// player data. What a test posts to the server stays there for the next one.
class VoiceTurnTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        serverDir_ = new Scratch;
        server_ = new ServerProcess(PIBO_SERVER_PATH, serverDir_->file("server.db"));
    }
    static void TearDownTestSuite() {
        // The server goes first, as its database lies in the directory deleted after it.
        delete server_;
        delete serverDir_;
    }

    // Leaves the unparsed log in raw for failure messages and text searches. The exit code is
    // handed back through proc and is not checked here.
    std::vector<Json> play(const std::string& script, ProcessResult& proc) {
        const std::string scriptFile = dir.write("script.txt", script);
        proc = runProcess(
            {PIBO_PLAYER_PATH, "--virtual-clock", "--local-time", "14:00", "--script", scriptFile, "--events",
             dir.file("events.jsonl"), "--data-dir", dir.file("data"), "--backend", server_->url()},
            dir.path(), 60);
        raw = dir.read("events.jsonl");
        std::vector<Json> events;
        std::istringstream lines(raw);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) events.push_back(Json::parse(line));
        return events;
    }
    static std::vector<Json> ofKind(const std::vector<Json>& ev, const std::string& kind) {
        std::vector<Json> out;
        for (auto& e : ev)
            if (e.value("kind", "") == kind) out.push_back(e);
        return out;
    }
    // Looks for a part of the line, unlike the exact comparison by kind.
    static bool logged(const std::vector<Json>& ev, const std::string& fragment) {
        for (auto& e : ofKind(ev, "log"))
            if (e.value("line", "").find(fragment) != std::string::npos) return true;
        return false;
    }
    // Sets the text that the server's recognition will answer with, so it must be posted before
    // the player runs. What the WAV contains does not decide the words.
    void utterance(const std::string& text) {
        httplib::Client c(server_->url());
        auto res = c.Post("/__admin/utterance", Json{{"text", text}}.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }

    Scratch dir;
    std::string raw;
    static Scratch* serverDir_;
    static ServerProcess* server_;
};

Scratch* VoiceTurnTest::serverDir_ = nullptr;
ServerProcess* VoiceTurnTest::server_ = nullptr;

TEST_F(VoiceTurnTest, AHeldMicrophoneButtonSendsTheWavToRecognitionAndTheTextToTheChat) {
    // Written to the directory the player runs in, so the script can name the file without a path.
    dir.write("question.wav", toneWav(1.5));
    utterance("讲个故事");
    ProcessResult proc;
    // Three seconds of waiting and two of holding put the release at 5 seconds or later on the
    // virtual clock, the bound checked on the request's time below.
    auto ev = play(
        "wait 3\n"
        "mic question.wav\n"
        "hold MainCanvas/MicButton/Mic 2\n"
        "wait 8\n",  // a loaded machine may take seconds over the recognition of a minute of audio
        proc);
    ASSERT_EQ(proc.exitCode, 0) << proc.err << proc.out;
    EXPECT_NE(proc.out.find("the microphone hears question.wav next (1.50 s)"), std::string::npos) << proc.out;
    EXPECT_NE(proc.out.find("holding MainCanvas/MicButton/Mic"), std::string::npos);
    EXPECT_NE(proc.out.find("released MainCanvas/MicButton/Mic"), std::string::npos);

    std::vector<Json> asr;
    for (auto& h : ofKind(ev, "http"))
        if (h["url"].get<std::string>().find("/server_api") != std::string::npos) asr.push_back(h);
    // One hold must lead to exactly one recognition request; the checks that follow rely on there
    // being a first.
    ASSERT_EQ(asr.size(), 1u) << raw;
    Json body = Json::parse(asr[0]["body"].get<std::string>());
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    // Comparing vectors checks the order of the keys as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "rate", "channel", "token", "cuid", "len", "speech"}));
    // This is far more than the 48000 bytes of sound in the WAV. Base64 turns 3 bytes into 4
    // characters, so 960000 bytes become the 1280000 reported for the speech field.
    EXPECT_EQ(body["len"], 960000);
    EXPECT_EQ(body["token"], "***") << "the access token never shows";
    const std::string speech = body["speech"];
    // The log keeps the first 200 characters and then a note with the full size.
    EXPECT_EQ(speech.size(), 200 + std::string("... (1280000 bytes)").size()) << speech;
    EXPECT_EQ(speech.substr(200), "... (1280000 bytes)") << "the audio is cut, the body stays JSON";
    const double pressedAt = ofKind(ev, "http").empty() ? 0 : asr[0]["t"].get<double>();
    EXPECT_GE(pressedAt, 5.0) << "sent on release, after the two seconds held";
    // The whole log is searched, so the token may not turn up in an address or in another event
    // either.
    EXPECT_EQ(raw.find("24.pibodemo"), std::string::npos);

    EXPECT_TRUE(logged(ev, "ToWord>>>heard: 讲个故事")) << raw;
    // Handed to the chat input field of the text turn; the Tuling turn itself follows from there.
    bool handed = false;
    // Either outcome counts: a log line saying that no text turn took over, or a chat request that
    // carries the recognized words.
    for (auto& e : ofKind(ev, "log"))
        handed |= e["line"].get<std::string>().find("ToWord>>> no Tuling text turn") != std::string::npos;
    for (auto& h : ofKind(ev, "http"))
        handed |= h["url"].get<std::string>().find("/speech/chat") != std::string::npos &&
                  h.dump().find("讲个故事") != std::string::npos;
    EXPECT_TRUE(handed) << raw;
}

// The question the documentation hands to `mic` is speech, not silence: recognition takes it.
TEST_F(VoiceTurnTest, TheShippedQuestionIsAVoiceThatRecognitionTakes) {
    utterance("天为什么是蓝的");
    ProcessResult proc;
    // The file lies in the source tree, hence the full path. Holding for 3 seconds covers its 2.44
    // seconds.
    auto ev = play(
        "wait 3\nmic " + std::string(PIBO_SOURCE_DIR) + "/docs/question.wav\nhold MainCanvas/MicButton/Mic 3\nwait 8\n",
        proc);
    ASSERT_EQ(proc.exitCode, 0) << proc.err << proc.out;
    EXPECT_NE(proc.out.find("/docs/question.wav next (2.44 s)"), std::string::npos) << proc.out;
    EXPECT_TRUE(logged(ev, "ToWord>>>heard: 天为什么是蓝的")) << raw;
}

TEST_F(VoiceTurnTest, ASparkReplyComesFromTheHostAndItsOwnVoiceSpeaksIt) {
    ProcessResult proc;
    // The voice is switched on and the question typed before the chat starts, so both are in place
    // when the reply comes.
    auto ev = play(
        "wait 3\n"
        "press XFYunManager.SetTtsActive\n"
        "type MainCanvas/SparkPanel/Input 讲个故事\n"
        "press XFYunManager.StartChat\n"
        "wait 6\n",
        proc);
    ASSERT_EQ(proc.exitCode, 0) << proc.err << proc.out;
    std::vector<Json> replies;
    for (auto& m : ofKind(ev, "host_message"))
        if (m["method"] == "XFYunMsg") replies.push_back(m);
    // The reply must arrive as a single message, since its payload is compared with the spoken
    // text as a whole.
    ASSERT_EQ(replies.size(), 1u) << raw;
    const std::string answer = replies[0]["payload"];
    ASSERT_FALSE(answer.empty());
    bool said = false;
    // Text and voice have to match in the same event; two events that each match by half don't
    // count.
    for (auto& s : ofKind(ev, "say")) said |= s["text"] == answer && s["voice"] == "host";
    EXPECT_TRUE(said) << raw;
    bool played = false;
    // rfind with position 0 tests for a prefix. The length bound rules out an empty or barely
    // begun clip.
    for (auto& v : ofKind(ev, "voice"))
        played |= v["source"] == "HostVoice" && v["clip"].get<std::string>().rfind("xftts_", 0) == 0 &&
                  v["length"].get<double>() > 0.5;
    EXPECT_TRUE(played) << raw;
    EXPECT_NE(proc.out.find("Pibo says: " + answer), std::string::npos) << proc.out;
}

}  // namespace
