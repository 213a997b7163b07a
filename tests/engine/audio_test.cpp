#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Mp3Decoder.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// Playback ends on a frame boundary, so a clip may seem to last up to one step longer than its
// length.
constexpr double kStep = 1.0 / 60;

// The fixtures are 440 Hz tones made for these tests: a WAV written by a script, encoded with
// `lame -b 32` (0.6 s, 22050 Hz, mono: no gapless tag, as synthesis replies often come) and
// `lame -b 128` (1.25 s, 44100 Hz, stereo, with the encoder's gapless tag).
std::string fixture(const std::string& name) {
    // Binary mode keeps the bytes free of newline translation. A file that cannot be opened gives
    // an empty string, which the decoding test asserts against.
    std::ifstream in(std::string(PIBO_SOURCE_DIR) + "/tests/engine/data/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A component with clip fields, as the music manager has.
struct ClipHolder : Component {
    // Stays null when the authored name is empty or not in the library.
    std::shared_ptr<AudioClip> one;
    std::vector<std::shared_ptr<AudioClip>> many;
    // One function serves both directions: names are resolved to clips when loading and written
    // back when cloning.
    void serialize(FieldBinder& b) override { b("one", one)("many", many); }
};
ENGINE_COMPONENT(ClipHolder)

struct RecordingSink : AudioSink {
    std::vector<std::string> calls;
    void start(const Voice& v) override {
        calls.push_back("start " + v.clip->name() + (v.loop ? " loop" : "") + " " +
                        std::to_string(int(v.volume * 100)));
    }
    void stop(uint64_t) override { calls.push_back("stop"); }
    void pause(uint64_t) override { calls.push_back("pause"); }
    void resume(uint64_t) override { calls.push_back("resume"); }
    void setVolume(uint64_t, float v) override { calls.push_back("volume " + std::to_string(int(v * 100))); }
};

TEST(Mp3Test, DecodingGivesLengthFormatAndSamples) {
    // The expected samples are per channel: 1.25 s at 44100 Hz is 55125, whether mono or stereo.
    struct Case {
        const char* file;
        size_t samples;
        int channels, frequency;
    } cases[] = {
        // Without the tag every frame counts: 25 frames of 576 samples, the encoder's delay
        // and padding included (0.653 s for the 0.6-s tone).
        {"tone-0.6s-22050-mono.mp3", 25 * 576, 1, 22050},
        // With it the decoder drops delay and padding: exactly the tone.
        {"tone-1.25s-44100-stereo.mp3", 55125, 2, 44100},
    };
    for (auto& c : cases) {
        std::string bytes = fixture(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        // Filled by a failed decode and printed with the assertion, so a failure names its cause.
        std::string err;
        auto clip = AudioClip::fromMp3("voice", bytes, &err);
        ASSERT_TRUE(clip) << c.file << ": " << err;
        EXPECT_EQ(clip->name(), "voice");
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->frequency(), c.frequency);
        EXPECT_EQ(clip->samples(), c.samples) << c.file;
        EXPECT_DOUBLE_EQ(clip->length(), double(c.samples) / c.frequency) << c.file;
        // Length and format could be right with silent output, so the loudest sample is compared
        // as well. The tolerance leaves room for lossy coding.
        float peak = 0;
        for (float s : clip->data()) peak = std::max(peak, std::abs(s));
        EXPECT_NEAR(peak, 12000.f / 32768, 0.05f) << c.file;  // the tone's amplitude, not silence

        // Behind an ID3 tag (as downloads often are) the same audio is found.
        std::string tag = std::string("ID3\x03\x00\x00\x00\x00\x00\x14", 10) + std::string(20, '\0');
        // The tag is a 10-byte header whose last byte, 0x14, announces 20 more bytes, here zeros.
        // Both strings are built with explicit lengths because they contain zero bytes.
        auto tagged = AudioClip::fromMp3("tagged", tag + bytes, &err);
        ASSERT_TRUE(tagged) << err;
        EXPECT_EQ(tagged->samples(), clip->samples());
    }
}

// A clip is decoded only as far as it is read, and read to its end it holds exactly the samples
// of a decode at once.
TEST(Mp3Test, AClipDecodesAsFarAsItIsReadAndEndsAsADecodeAtOnce) {
    for (const char* file : {"tone-0.6s-22050-mono.mp3", "tone-1.25s-44100-stereo.mp3"}) {
        const std::string bytes = fixture(file);
        Mp3Decoder::Result whole;
        std::string err;
        ASSERT_TRUE(Mp3Decoder::decode(bytes, whole, err)) << file << ": " << err;
        auto clip = AudioClip::fromMp3("voice", bytes, &err);
        ASSERT_TRUE(clip) << file << ": " << err;
        const size_t total = clip->samples(), ch = size_t(clip->channels());
        EXPECT_EQ(total, whole.frames()) << file;
        EXPECT_LT(clip->dataUpTo(0).size() / ch, total) << file << ": decoded at once";
        // Read along as a player does, a buffer at a time.
        for (size_t at = 0; at < total; at += 1000) {
            const auto& d = clip->dataUpTo(at + 1000);
            ASSERT_GE(d.size() / ch, std::min(at + 1000, total)) << file << " at " << at;
            ASSERT_TRUE(std::equal(d.begin(), d.end(), whole.samples.begin())) << file << " at " << at;
        }
        EXPECT_EQ(clip->data(), whole.samples) << file;
        EXPECT_EQ(clip->samples(), total) << file;
        EXPECT_DOUBLE_EQ(clip->length(), whole.length()) << file;
    }
}

// A download kept as audio must be whole: every frame there, none cut off or damaged.
TEST(Mp3Test, OnlyAStreamFromItsFirstToItsLastFrameIsWhole) {
    const std::string mono = fixture("tone-0.6s-22050-mono.mp3");
    const std::string tagged = fixture("tone-1.25s-44100-stereo.mp3");
    std::string zeroed = mono;
    std::fill(zeroed.begin() + zeroed.size() / 2, zeroed.begin() + zeroed.size() / 2 + 300, '\0');
    std::string v1Tag = "TAG" + std::string(125, ' ');
    struct Case {
        const char* what;
        std::string bytes;
        bool whole;
    } cases[] = {
        {"plain frames", mono, true},
        {"with an ID3v2 tag", tagged, true},
        {"with an ID3v1 tag at the end", mono + v1Tag, true},
        {"cut in its last frame", mono.substr(0, mono.size() - 20), false},
        {"cut after half", mono.substr(0, mono.size() / 2 + 7), false},
        {"bytes zeroed in the middle", zeroed, false},
        {"junk after the last frame", mono + "trailing", false},
        {"not audio", "{\"code\":500}", false},
    };
    for (auto& c : cases) {
        std::string why;
        EXPECT_EQ(Mp3Decoder::isWhole(c.bytes, &why), c.whole) << c.what << ": " << why;
        if (!c.whole) EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(Mp3Test, BytesThatAreNotAudioAreRejected) {
    std::string mp3 = fixture("tone-0.6s-22050-mono.mp3");
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string noise(4096, '\0');
    for (auto& ch : noise) ch = char(rng());
    // An MPEG frame header begins with 0xFF; another first byte makes sure the noise does not open
    // like one.
    noise[0] = char(0x12);
    // A single header proves nothing, since junk can contain one. The decoder has to see that no
    // valid frame follows.
    std::string fakeSync = std::string("\xFF\xFB\x90\x64", 4) + noise;  // one plausible header, then junk
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"JSON error reply", R"({"code":40001,"msg":"invalid token","data":null})"},
        {"HTML error page", "<html><body><h1>502 Bad Gateway</h1></body></html>"},
        {"plain text", "SUCCESS"},
        {"random bytes", noise},
        {"a lone frame header", fakeSync},
        {"WAV", std::string("RIFF\x24\x08\x00\x00WAVEfmt ", 16) + noise},
        {"PNG", std::string("\x89PNG\r\n\x1a\n", 8) + noise},
        {"ID3 tag without audio", std::string("ID3\x03\x00\x00\x00\x00\x00\x05", 10) + "abcde"},
        {"truncated ID3 tag", std::string("ID3\x03\x00\x00\x00\x00\x7f\x7f", 10) + mp3.substr(0, 100)},
        {"four bytes of a header", mp3.substr(0, 4)},
    };
    // Each input must fail in three ways that agree: no clip, a reason in err, and a quick check
    // that also says no. In the truncated tag, 7f 7f announces 127 * 128 + 127 = 16383 bytes where
    // 100 follow.
    for (auto& c : cases) {
        std::string err;
        EXPECT_FALSE(AudioClip::fromMp3("x", c.bytes, &err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
        EXPECT_FALSE(Mp3Decoder::looksLikeMp3(c.bytes)) << c.what;
    }
    EXPECT_TRUE(Mp3Decoder::looksLikeMp3(mp3));
    // A download cut short still gives the audio that arrived.
    std::string err;
    // Half of the 0.653-second file is about 0.33 s. The bounds are wide because the cut falls
    // inside a frame.
    auto part = AudioClip::fromMp3("part", mp3.substr(0, mp3.size() / 2), &err);
    ASSERT_TRUE(part) << err;
    EXPECT_GT(part->length(), 0.1);
    EXPECT_LT(part->length(), 0.5);
}

// Fixture with a library of three usable clips and one entry without a length. SetUp installs the
// recording sink and the observer before any source exists, so no call is missed.
class AudioTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<Engine> eng;
    // Not owned: the audio system takes the sink over in SetUp, and this pointer is good for as
    // long as it keeps it.
    RecordingSink* sink = nullptr;
    std::vector<AudioPlayEvent> plays;
    void SetUp() override {
        dir.write("clips.json", R"({"clips": [
            {"name": "bgm_00", "length": 96.5}, {"name": "sfx_12", "length": 1.0},
            {"name": "sfx_13", "length": 0.25}, {"name": "bad"}]})");
        Engine::Options o;
        o.configDir = dir.path();
        eng = std::make_unique<Engine>(o);
        eng->scenes().createScene("Test");
        auto s = std::make_unique<RecordingSink>();
        // Taken before the move below, which leaves s empty.
        sink = s.get();
        AudioSystem::of(*eng).setSink(std::move(s));
        AudioSystem::of(*eng).onPlay = [this](const AudioPlayEvent& e) { plays.push_back(e); };
    }
    // The pointer returned by create() is not kept, so the source stays alive through the engine,
    // not through the test.
    AudioSource* makeSource(const char* name, GameObject* parent = nullptr) {
        return GameObject::create(name, parent)->addComponent<AudioSource>();
    }
};

TEST_F(AudioTest, IsPlayingEndsAfterTheClipLength) {
    auto* talk = makeSource("talkMusic");
    auto clip = AudioClip::create("line", 2.0);
    talk->setClip(clip);
    // Moves the clock before playing, so an end measured from engine start instead of from play()
    // would be noticed.
    eng->runFor(0.5, kStep);
    const double start = eng->time();
    talk->play();
    EXPECT_TRUE(talk->isPlaying());
    // runUntil gives false if 5 s pass without the clip ending; the -1 then fails the first check
    // below.
    double ended = eng->runUntil([&] { return !talk->isPlaying(); }, 5, kStep) ? eng->time() : -1;
    EXPECT_GE(ended, start + 2.0 - 1e-9);
    EXPECT_LE(ended, start + 2.0 + kStep + 1e-9);
    // After a natural end the position is back at 0, not at the clip's length.
    EXPECT_EQ(talk->time(), 0);

    // Looping goes on and its time wraps.
    talk->setLoop(true);
    talk->play();
    // 5.25 s is two full rounds of 2 s plus 1.25 s.
    eng->runFor(5.25, kStep);
    EXPECT_TRUE(talk->isPlaying());
    EXPECT_NEAR(talk->time(), 1.25, kStep);

    // Pause holds the position; unPause goes on from it; stop ends it.
    talk->setLoop(false);
    talk->play();
    eng->runFor(0.5, kStep);
    talk->pause();
    EXPECT_FALSE(talk->isPlaying());
    // Much longer than the clip, so a pause that let time run on would have ended it.
    eng->runFor(10, kStep);
    EXPECT_NEAR(talk->time(), 0.5, 1e-6);
    talk->unPause();
    EXPECT_TRUE(talk->isPlaying());
    // 0.5 s before the pause and 1.4 s after it make 1.9 of 2 s.
    eng->runFor(1.4, kStep);
    EXPECT_TRUE(talk->isPlaying());
    eng->runFor(0.1 + kStep, kStep);
    EXPECT_FALSE(talk->isPlaying());
    talk->play();
    talk->stop();
    EXPECT_FALSE(talk->isPlaying());

    // Pitch 2 plays the clip in half the time.
    talk->setPitch(2);
    talk->play();
    // 0.9 s at pitch 2 covers 1.8 of the clip's 2 s.
    eng->runFor(0.9, kStep);
    EXPECT_TRUE(talk->isPlaying());
    eng->runFor(0.1 + kStep, kStep);
    EXPECT_FALSE(talk->isPlaying());
}

TEST_F(AudioTest, OneShotsPlayOverTheClipAndCountAsPlaying) {
    auto* fx = makeSource("effectMusic");
    auto lib = AudioSystem::of(*eng).clips().get("sfx_12");
    ASSERT_TRUE(lib);
    fx->setVolume(0.5f);
    fx->setClip(AudioSystem::of(*eng).clips().get("sfx_13"));
    fx->play();
    // The one-shot's scale multiplies the source's volume: 0.5 * 0.4 = 0.2, as the event and the
    // sink's "20" confirm.
    fx->playOneShot(lib, 0.4f);
    EXPECT_EQ(fx->clip()->name(), "sfx_13");  // a one-shot does not replace the clip
    eng->runFor(0.5, kStep);
    EXPECT_TRUE(fx->isPlaying());  // the clip has ended, the one-shot sounds on
    // time() follows the main clip, which ended at 0.25 s, and ignores the one-shot still
    // sounding.
    EXPECT_EQ(fx->time(), 0);
    eng->runFor(0.5 + kStep, kStep);
    EXPECT_FALSE(fx->isPlaying());

    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].path, "effectMusic");
    EXPECT_EQ(plays[0].clip, "sfx_13");
    EXPECT_DOUBLE_EQ(plays[0].length, 0.25);
    EXPECT_FALSE(plays[0].oneShot);
    EXPECT_EQ(plays[1].clip, "sfx_12");
    EXPECT_TRUE(plays[1].oneShot);
    EXPECT_FLOAT_EQ(plays[1].volume, 0.2f);
    // Two starts and no stops: voices that run out by themselves are not stopped through the sink.
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"start sfx_13 50", "start sfx_12 20"}));
}

TEST_F(AudioTest, AnInactiveSourceDoesNotPlayAndDeactivatingStopsIt) {
    auto* music = makeSource("sourceMusic");
    music->setClip(AudioClip::create("bgm", 60));
    music->setLoop(true);
    music->play();
    eng->runFor(1, kStep);
    // Deactivating ends the voice for good, unlike a pause, and the sink is told to stop.
    music->gameObject()->setActive(false);
    EXPECT_FALSE(music->isPlaying());
    music->play();
    music->playOneShot(AudioClip::create("fx", 1));
    EXPECT_FALSE(music->isPlaying());
    // Both attempts on the inactive object leave no event, so the count is still the first play.
    EXPECT_EQ(plays.size(), 1u);
    music->gameObject()->setActive(true);
    EXPECT_FALSE(music->isPlaying());  // not resumed: it was stopped
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"start bgm loop 100", "stop"}));

    // Muting reaches the sink; the source still counts as playing.
    music->play();
    // Muting is passed on as volume 0 and does not end the voice, so pause and resume still work
    // on it afterwards.
    music->setMute(true);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(sink->calls.back(), "volume 0");
    music->pause();
    music->unPause();
    EXPECT_EQ(sink->calls[sink->calls.size() - 2], "pause");
    EXPECT_EQ(sink->calls.back(), "resume");
}

TEST_F(AudioTest, AuthoredFieldsNameClipsFromTheLibrary) {
    auto obj = SceneLoader::instantiate(Json::parse(R"({"name": "MusicManeger", "components": [
        {"type": "ClipHolder", "one": "bgm_00", "many": ["sfx_12", "", "sfx_13", "missing"]},
        {"type": "AudioSource", "clip": "sfx_12", "volume": 0.05, "loop": true, "playOnAwake": true}]})"),
                                        nullptr, eng->scenes().activeScene(), "test");
    auto* h = obj->getComponent<ClipHolder>();
    ASSERT_TRUE(h->one);
    EXPECT_DOUBLE_EQ(h->one->length(), 96.5);
    // Entries that resolve to nothing keep their place as null. Dropping them would shift the
    // later indices.
    ASSERT_EQ(h->many.size(), 4u);
    EXPECT_EQ(h->many[0]->name(), "sfx_12");
    EXPECT_FALSE(h->many[1]);
    // Compares pointers: the field and a direct lookup must share one object.
    EXPECT_EQ(h->many[2], AudioSystem::of(*eng).clips().get("sfx_13"));  // one clip per name
    EXPECT_FALSE(h->many[3]);
    EXPECT_FALSE(AudioSystem::of(*eng).clips().get("bad"));  // an entry without a length is skipped

    auto* src = obj->getComponent<AudioSource>();
    EXPECT_FLOAT_EQ(src->volume(), 0.05f);
    EXPECT_TRUE(src->isPlaying());  // played on awake
    // Cloning writes the names back and resolves them again.
    auto copy = instantiate(*obj, nullptr);
    // The clone refers to the same clip object, not to a copy of it.
    EXPECT_EQ(copy->getComponent<ClipHolder>()->many[2], h->many[2]);
    EXPECT_EQ(copy->getComponent<AudioSource>()->clip(), src->clip());

    // A decoded download joins the library under its cache name and plays for its length.
    std::string err;
    auto voice = AudioClip::fromMp3("tts-abc123", fixture("tone-0.6s-22050-mono.mp3"), &err);
    ASSERT_TRUE(voice) << err;
    // Clips can be added at run time; from here on the name resolves like an authored one.
    AudioSystem::of(*eng).clips().add(voice);
    auto* talk = makeSource("talkMusic");
    talk->setClip(AudioSystem::of(*eng).clips().get("tts-abc123"));
    talk->play();
    EXPECT_EQ(plays.back().clip, "tts-abc123");
    // 25 frames of 576 samples make 14400, or about 0.653 s at 22050 Hz.
    EXPECT_DOUBLE_EQ(plays.back().length, 14400.0 / 22050);
    // 0.64 s is short of that length, and the next 0.02 s passes it.
    eng->runFor(0.64, kStep);
    EXPECT_TRUE(talk->isPlaying());
    eng->runFor(0.02, kStep);
    EXPECT_FALSE(talk->isPlaying());
}

TEST(ShippedClipsTest, TheClipListHasEveryIndexTheAppPlays) {
    Engine eng;  // the project's own config/
    auto& clips = AudioSystem::of(eng).clips();
    for (int i = 0; i <= 33; ++i) {
        char name[16];
        // %02d pads with a zero, so the names run from sfx_00 to sfx_33.
        std::snprintf(name, sizeof name, "sfx_%02d", i);
        auto c = clips.get(name);
        ASSERT_TRUE(c) << name;
        EXPECT_GT(c->length(), 0) << name;
    }
    for (int i : {0, 7, 8, 15}) {
        char name[16];
        std::snprintf(name, sizeof name, "bgm_%02d", i);
        ASSERT_TRUE(clips.get(name)) << name;
        // Background pieces must be longer than 10 s, which catches a placeholder length that a
        // check against 0 would let through.
        EXPECT_GT(clips.get(name)->length(), 10) << name;
    }
    EXPECT_TRUE(clips.get("keyboard_loop"));
    EXPECT_TRUE(clips.get("exercise_0"));
}

// Every clip the app can play has real sound: it decodes, it is not silent, and the length the
// list declares (what the app schedules by before decoding) is the length of its audio.
TEST(ShippedClipsTest, EveryClipDecodesToSoundOfItsDeclaredLength) {
    Engine eng;  // the project's own config/
    auto& clips = AudioSystem::of(eng).clips();
    std::ifstream in(std::string(PIBO_SOURCE_DIR) + "/config/clips.json");
    const Json list = Json::parse(in, nullptr, false);
    ASSERT_TRUE(list.is_object() && list["clips"].is_array());
    ASSERT_FALSE(list["clips"].empty());
    for (const auto& e : list["clips"]) {
        const std::string name = e.value("name", "");
        auto c = clips.get(name);
        ASSERT_TRUE(c) << name;
        const double declared = c->length();
        EXPECT_FALSE(c->file().empty()) << name << " has no sound file";
        ASSERT_TRUE(c->decoded()) << name << " does not decode";
        EXPECT_NEAR(c->length(), declared, 0.001) << name;
        double sum = 0;
        float peak = 0;
        for (float v : c->data()) {
            sum += double(v) * v;
            peak = std::max(peak, std::abs(v));
        }
        const double rms = std::sqrt(sum / double(c->data().size()));
        EXPECT_GT(rms, 0.01) << name << " is silent";
        EXPECT_GT(peak, 0.2f) << name;
        EXPECT_LE(peak, 1.f) << name;
    }
}

}  // namespace
