/*
 * Checks how the app names its cached speech files, plays them back and builds its chat records.
 * The first fixture starts a test engine and loads the cache key, which the file names are derived
 * from, so the key has to be loaded before a name is built. The playback fixture adds a small
 * scene and one real clip stored as "line", then measures engine time from a read to its callback.
 * The remaining tests cover character-wise text cutting, the shared Tuling request record and
 * strict parsing of replies.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../engine/support/TempDir.h"
#include "app/conversation/AiWiFiRes.h"
#include "app/conversation/AndroidMcroPhoneMgr.h"
#include "app/conversation/VoiceLine.h"
#include "app/frame/AppConfig.h"
#include "app/frame/FileManager.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/TextUnits.h"
#include "app/frame/TulinData.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/host/HostBridge.h"
#include "engine/host/HostInterface.h"
#include "engine/log/MemoryLogSink.h"
#include "tests/support/TestApp.h"

using namespace pibo;

namespace {

// Exactly 32 characters, the key length AES-256 takes. A test below loads a 5-character key and
// expects an empty scramble.
const std::string kKey = "PiboAudioCacheKey-0123456789abcd";

// Binary mode keeps MP3 bytes unchanged on platforms that translate line ends.
std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Decodes a stem back to the plain text (hex -> Base64 -> AES-256-ECB), to check the scramble
// with an independent path through OpenSSL.
std::string unscramble(const std::string& stem, const std::string& key) {
    std::string b64;
    for (size_t i = 0; i + 1 < stem.size(); i += 2) b64.push_back(char(std::stoi(stem.substr(i, 2), nullptr, 16)));
    std::string cipher(b64.size(), '\0');
    // EVP_DecodeBlock counts the bytes that '=' padding stands for, so the padding is subtracted
    // afterwards. For example, 24 characters ending in "==" report 18 bytes, of which 16 are
    // cipher text.
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(cipher.data()),
                            reinterpret_cast<const unsigned char*>(b64.data()), int(b64.size()));
    size_t pad = b64.size() >= 2 && b64[b64.size() - 1] == '=' ? (b64[b64.size() - 2] == '=' ? 2 : 1) : 0;
    cipher.resize(size_t(n) - pad);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // One spare block, because OpenSSL may write up to a block more than the input while
    // decrypting.
    std::string plain(cipher.size() + 16, '\0');
    int a = 0, b = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &a,
                      reinterpret_cast<const unsigned char*>(cipher.data()), int(cipher.size()));
    // The final call checks and strips the block padding. It writes after the first a bytes, so
    // the plain length is a + b.
    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + a, &b);
    EVP_CIPHER_CTX_free(ctx);
    plain.resize(size_t(a + b));
    return plain;
}

// Engine first, configuration second: start() keeps that order for this fixture and for the
// derived one, which passes its own options.
class CacheNameTest : public ::testing::Test, protected pibo::test::TestApp {
protected:
    void SetUp() override {
        Options o;
        o.dataDir = false;
        start(std::move(o));
    }
    void start(Options o) {
        startEngine(std::move(o));
        AppConfig::Instance()->loadJson({{"cacheKey", kKey}, {"platform", "android"}});
    }
};

TEST_F(CacheNameTest, ScrambleIsAesBase64InUpperHex) {
    const std::string s = FileManager::Scramble("你好,Pibo");
    EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(unscramble(s, kKey), "你好,Pibo");
    // One AES block of input: 16 cipher bytes, 24 Base64 characters, 48 hex digits.
    EXPECT_EQ(FileManager::Scramble("abc").size(), 48u);
    // An input that exactly fills a block still gets a whole block of padding, hence 32 cipher
    // bytes for 16 characters.
    EXPECT_EQ(FileManager::Scramble(std::string(16, 'a')).size(), 88u);  // 32 bytes -> 44 -> 88
    // Empty text gives an empty name instead of one encrypted padding block.
    EXPECT_EQ(FileManager::Scramble(""), "");
    AppConfig::Instance()->loadJson({{"cacheKey", "short"}});
    EXPECT_EQ(FileManager::Scramble("abc"), "");
}

TEST_F(CacheNameTest, StemsCutOrKeepTheScramble) {
    const std::string id = "0123456789abcdef0123456789abcdef";  // 32 characters
    const std::string longText = "小伙伴你可以陪我多玩一下吗?";
    // Other names: the SHA-256 of the whole scramble in upper-case hex.
    auto cut = [](const std::string& s) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        // The digest is 32 bytes, so the loop below yields 64 hex digits.
        EVP_Digest(s.data(), s.size(), md, &n, EVP_sha256(), nullptr);
        std::string out;
        for (unsigned int i = 0; i < n; ++i)
            out += "0123456789ABCDEF"[md[i] >> 4], out += "0123456789ABCDEF"[md[i] & 15];
        return out;
    };
    struct Case {
        std::string name, expected;
    };
    // Expected stems are built from Scramble() itself, so this table checks only the choice
    // between hashing and keeping it. In the "x" case the media name has 33 characters before its
    // extension and the leading "x" is dropped.
    const std::vector<Case> cases = {
        {longText, cut(FileManager::Scramble(longText))},
        // Media names: the 32 characters before the extension.
        {id + ".png", FileManager::Scramble(id)},
        {"x" + id + ".m4a", FileManager::Scramble(id)},
        {id, cut(FileManager::Scramble(id))},  // no media word: cut like any name
        {id.substr(0, 20) + "jpg", FileManager::Scramble(id.substr(0, 20) + "jpg")},  // short media name: whole
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileManager::EncAndCut(c.name), c.expected) << c.name;
    // The text takes 48 cipher bytes, 64 Base64 characters and 128 hex digits, so a result of 64
    // shows that the hash was used.
    EXPECT_EQ(FileManager::EncAndCut(longText).size(), 64u);
}

TEST_F(CacheNameTest, DifferentTextsGetDifferentStems) {
    // Pairs that share their first 16 bytes and their last cipher block (equal tails after a
    // block boundary), or differ in one byte only.
    const std::string head(16, 'A'), tail(16, 'Z');
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {head + std::string(16, 'x') + tail, head + std::string(16, 'y') + tail},
        {"小伙伴你可以陪我多玩一下吗?" + tail, "小伙伴你可以陪我多聊一下吗?" + tail},
        {"bd_你好呀", "bd_你好吗"},
        {"yd_" + head + "1", "yd_" + head + "2"},
    };
    // ECB encrypts each block on its own, so equal blocks give equal cipher text. A stem cut from
    // only the start or the end of the scramble could therefore be the same for both names of a
    // pair, and one clip would overwrite the other.
    for (const auto& [a, b] : pairs) EXPECT_NE(FileManager::EncAndCut(a), FileManager::EncAndCut(b)) << a << " / " << b;
}

TEST(TextUnitsTest, CountsAndCutsByCharacter) {
    // Eight bytes but four characters: two of one byte and two of three bytes.
    EXPECT_EQ(TextUnits::length("ab你好"), 4u);
    // The arguments are a start index and a count, both in characters.
    EXPECT_EQ(TextUnits::sub("ab你好c", 1, 2), "b你");
    EXPECT_EQ(TextUnits::sub("你好", 5, 2), "");
    // The literal is split because a hex escape takes as many hex digits as follow, and "b" is one
    // of them.
    EXPECT_EQ(TextUnits::sub("a\xff"
                             "b",
                             1, 1),
              "\xff");  // a stray byte is one character
}

// ---- playback ------------------------------------------------------------------------------

class PlaybackTest : public CacheNameTest {
protected:
    // Non-owning pointers, filled in by SetUp once the engine and the scene exist.
    FileManager* fm = nullptr;
    VoiceLine* voice = nullptr;
    engine::AudioSource* talk = nullptr;

    // Replaces the base SetUp instead of extending it: this engine needs a config folder with the
    // scene, and a data folder to hold the clips.
    void SetUp() override {
        dir.write("scenes/Main.json", R"({"objects": [
          {"name": "Music", "components": [{"type": "MusicManeger", "global": false, "talkMusic": "Music/T"}],
           "children": [{"name": "T", "components": [{"type": "AudioSource"}]}]},
          {"name": "FileManager", "components": [{"type": "FileManager", "global": false}]}]})");
        Options o;
        o.configDir = dir.path();
        start(std::move(o));
        // A fatal failure here keeps the test body from running with null pointers.
        ASSERT_TRUE(eng->scenes().loadScene("Main"));
        // The recorder plug-in reports clip lengths; the start-up connects it.
        AndroidMcroPhoneMgr::Instance()->Init();
        fm = FileManager::Instance();
        voice = VoiceLine::Instance();  // a singleton of this engine
        talk = eng->scenes().find("Music/T")->getComponent<engine::AudioSource>();
        // The clip really lasts 1.25 s, which is what the waits below are compared with.
        fm->WriteAudio(readFile(std::string(PIBO_SOURCE_DIR) + "/tests/engine/data/tone-1.25s-44100-stereo.mp3"),
                       "line");
    }
    // The clip lengths the host was asked for, by address.
    std::vector<std::string> asked() const {
        std::vector<std::string> v;
        // calls and args run in parallel: entry i of one belongs to entry i of the other.
        for (size_t i = 0; i < host->calls.size(); ++i)
            if (host->calls[i].ends_with(".getAudioDuration")) v.push_back(host->args[i].at(0).asString());
        return v;
    }
    void reportLength(int seconds) { host->durations[""] = seconds; }
};

TEST_F(PlaybackTest, WriteCheckAndLocation) {
    EXPECT_TRUE(fm->CheckLocalAudio("line"));
    EXPECT_FALSE(fm->CheckLocalAudio("other"));
    EXPECT_EQ(FileManager::Location("line"),
              "file://" + dir.file("data") + "/" + FileManager::EncAndCut("line") + ".mp3");
    // The later write of a name replaces the file.
    fm->WriteAudio("x", "line");
    EXPECT_EQ(readFile(FileManager::FilePath("line")), "x");
    // A write that cannot happen is logged.
    std::filesystem::create_directories(FileManager::FilePath("dir"));
    fm->WriteAudio("x", "dir");
    EXPECT_TRUE(logs->contains("FIleManager>>WriteAudio>>"));
}

TEST_F(PlaybackTest, ReadLocalAudioWaitsTheReportedLengthPlusOne) {
    struct Case {
        int reported;
        std::string name;
        double wait;
    };
    // With no reported length, this 121-character name is expected to take 21 s although its clip
    // is the same 1.25 s one, so the wait follows the name and not the sound.
    const std::string longName(121, 'n');
    fm->WriteAudio(readFile(FileManager::FilePath("line")), longName);
    // Not reported, the 1 s wait would end before the 1.25 s clip: it is heard to its end.
    for (const Case& c : {Case{3, "line", 4}, Case{0, "line", 1.25}, Case{0, longName, 21}}) {
        reportLength(c.reported);
        int done = 0;
        const double t0 = eng->time();
        voice->ReadLocalAudio(c.name, [&] { ++done; });
        eng->runFor(2.0 / 60);
        EXPECT_TRUE(talk->isPlaying());
        ASSERT_FALSE(asked().empty());
        EXPECT_EQ(asked().back(), FileManager::Location(c.name));
        // The 30 s limit lies above the longest expected wait of 21 s and only ends a run whose
        // callback never comes.
        eng->runUntil([&] { return done > 0; }, 30);
        EXPECT_EQ(done, 1);
        // A reported 3 s gives 3 + 1 = 4 s plus one frame. The tolerance of two and a half frames
        // absorbs the frame steps.
        EXPECT_NEAR(eng->time() - t0, c.wait + 1.0 / 60, 2.5 / 60) << c.name.size();
    }
}

TEST_F(PlaybackTest, ASecondReadCancelsTheFirstAndStopDropsTheCallback) {
    reportLength(2);
    int first = 0, second = 0;
    voice->ReadLocalAudio("line", [&] { ++first; });
    eng->runFor(1);
    voice->ReadLocalAudio("line", [&] { ++second; });
    // The first read would have ended about 3 s after its start. By now 6 s have passed, so a
    // count of 0 means it was cancelled and not merely late.
    eng->runFor(5);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    voice->ReadLocalAudio("line", [&] { ++second; });
    eng->runFor(1);
    voice->StopRlaCr();
    eng->runFor(5);
    EXPECT_EQ(second, 1);
}

TEST_F(PlaybackTest, TheShortVariantWaitsTwoPlusOneOffAndroid) {
    // The key is passed again with the platform, so the name "line" still leads to the file that
    // SetUp wrote.
    AppConfig::Instance()->loadJson({{"cacheKey", kKey}, {"platform", "desktop"}});
    reportLength(7);
    int done = 0;
    const double t0 = eng->time();
    fm->startTask(voice->ReadLocalAudioIE("line", [&] { ++done; }));
    eng->runUntil([&] { return done > 0; }, 30);
    EXPECT_NEAR(eng->time() - t0, 3 + 1.0 / 60, 2.5 / 60);
    // The reported 7 s play no part: the host is not asked, and the wait is the fixed 2 + 1 s.
    EXPECT_TRUE(asked().empty());
    // A missing file is logged and the task still ends.
    fm->startTask(voice->ReadLocalAudioIE("missing", [&] { ++done; }));
    // Four seconds cover the 3 s wait, which a missing file does not shorten.
    eng->runFor(4);
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(logs->contains("lost music"));
}

// ---- the Tuling records ----------------------------------------------------------------------

TEST(TulinRecordTest, ChatAndSynthesisShareOneRecordInKeyOrder) {
    engine::Engine eng;
    AppConfig::Instance()->loadJson({{"platform", "desktop"}});
    TulinData d = TulinData::fromConfig({{"ak", "ak32"}, {"uid", "uid-kept"}});
    d.InitChatRequestParam({});
    const Json first = d.GetchatParameters()->toJson();
    // The comparison is on the dumped text, so it fixes the order of the keys and the nulls for
    // unset values as well as the values.
    EXPECT_EQ(
        first.dump(),
        R"({"ak":"ak32","text":null,"uid":"uid-kept","textStr":null,"token":null,"flag":3,"tts":4,"tone":21,"type":5,"asr":0,"volume":9})");
    // These setters run after the chat record was taken. The synthesis record must show the new
    // values, which proves that both are built from one shared record.
    d.SetType(0);
    d.SetAsr(2);
    d.SetToken("t1");
    const Json tts = d.GetTtsParameters().toJson();
    EXPECT_EQ(tts["parameters"]["type"], 0);
    EXPECT_EQ(tts["parameters"]["asr"], 2);
    EXPECT_EQ(tts["parameters"]["token"], "t1");
    EXPECT_EQ(tts.begin().key(), "parameters");
}

TEST(TulinReplyTest, ReadsStrictly) {
    auto ok = AiWiFiRes::Root::Read(std::string(
        R"({"code":200,"tts":"hi","nlp":["a","b"],"token":"t","emotion":10200,"func":{"url":"u","operateState":1003}})"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->nlp, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ok->func->operateState, 1003);
    // One unknown key or one value of the wrong type rejects the whole reply, also inside the
    // nested "func" object. An array at the top level and text that is not JSON are refused too.
    for (const char* bad : {R"({"tts":"hi","extra":1})", R"({"nlp":"a"})", R"({"func":{"nope":1}})", "[1]", "garbage",
                            R"({"emotion":"x"})"})
        EXPECT_FALSE(AiWiFiRes::Root::Read(std::string(bad))) << bad;
}

}  // namespace
