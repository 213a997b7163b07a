/*
 * Checks the audio mixer sample by sample, then the colours and entries of the window's look. Most
 * mixer tests start voices on tiny clips at rates such as 8 Hz, pull frames out with mix, and
 * compare them with values worked out by hand and scaled by kHeadroom. Each mix call moves the
 * playing voices on, so the order and length of the calls decide what the next one returns. The
 * later tests use real files to check decoding during play and the memory budget for clips that no
 * voice plays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/ClipLibrary.h"
#include "engine/audio/WavCodec.h"
#include "window/AudioMixer.h"
#include "window/WindowLook.h"

namespace {

using pibo::window::AudioMixer;
using Voice = engine::AudioSink::Voice;

// The defaults give a one-off voice at full volume from the clip's beginning, so a test names only
// what it changes. The id is what pause, resume, setVolume and stop later take.
Voice voice(uint64_t id, std::shared_ptr<engine::AudioClip> clip, float volume = 1, bool loop = false,
            double offset = 0) {
    Voice v;
    v.id = id;
    v.clip = std::move(clip);
    v.volume = volume;
    v.loop = loop;
    v.offset = offset;
    return v;
}

// Left channel of `frames` mixed stereo frames.
std::vector<float> left(AudioMixer& m, size_t frames) {
    // mix writes interleaved left and right floats, hence two per frame. Successive calls on the
    // same mixer carry on where the last one ended.
    std::vector<float> out(frames * 2);
    m.mix(out.data(), frames);
    std::vector<float> l;
    for (size_t i = 0; i < frames; ++i) l.push_back(out[i * 2]);
    return l;
}

TEST(AudioMixer, MonoClipPlaysOnBothChannelsAtItsVolume) {
    AudioMixer m(8, 2);
    // The first sample, 0.2 at volume 0.5, comes out as 0.1 on the left and again on the right,
    // before headroom.
    m.start(voice(1, engine::AudioClip::fromSamples("c", {0.2f, 0.4f, 0.6f, 0.8f}, 1, 8), 0.5f));
    std::vector<float> out(4 * 2);
    m.mix(out.data(), 4);
    const std::vector<float> want{0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(out[i], want[i] * AudioMixer::kHeadroom) << i;
}

TEST(AudioMixer, ClipAtHalfTheRateIsStretchedBetweenItsSamples) {
    AudioMixer m(8, 2);
    // At 4 Hz in an 8 Hz mixer each output frame moves half a clip sample. Frame 1 falls midway
    // between 0 and 0.4 and gives 0.2; frame 4 lands on the last sample, 0.8.
    m.start(voice(1, engine::AudioClip::fromSamples("c", {0.f, 0.4f, 0.8f}, 1, 4)));
    const auto l = left(m, 5);
    const std::vector<float> want{0.f, 0.2f, 0.4f, 0.6f, 0.8f};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(l[i], want[i] * AudioMixer::kHeadroom, 1e-6) << i;
}

TEST(AudioMixer, LoopingWrapsAndAOneOffEndsInSilenceAndGoes) {
    const auto clip = engine::AudioClip::fromSamples("c", {0.1f, 0.2f, 0.3f}, 1, 8);
    struct Case {
        bool loop;
        std::vector<float> want;
        size_t voicesAfter;
    } cases[] = {
        {true, {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f}, 1},
        {false, {0.1f, 0.2f, 0.3f, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        AudioMixer m(8, 2);
        m.start(voice(7, clip, 1, c.loop));
        // Seven frames are two full passes of the three samples plus one more, so the loop has to
        // wrap twice.
        const auto l = left(m, 7);
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_NEAR(l[i], c.want[i] * AudioMixer::kHeadroom, 1e-6) << "loop " << c.loop << " at " << i;
        // The finished one-off is dropped by mix itself; nothing here calls stop.
        EXPECT_EQ(m.voiceCount(), c.voicesAfter) << "loop " << c.loop;
    }
}

TEST(AudioMixer, StartsAtTheVoiceOffset) {
    AudioMixer m(4, 2);
    // Half a second into a clip at 4 Hz is its third sample.
    m.start(voice(1, engine::AudioClip::fromSamples("c", {0.1f, 0.2f, 0.3f, 0.4f}, 1, 4), 1, false, 0.5));
    const auto l = left(m, 3);
    EXPECT_NEAR(l[0], 0.3f * AudioMixer::kHeadroom, 1e-6);
    EXPECT_NEAR(l[1], 0.4f * AudioMixer::kHeadroom, 1e-6);
    // Only two samples are left from the offset on, so the third frame is past the end and must be
    // exactly zero.
    EXPECT_EQ(l[2], 0.f);
}

TEST(AudioMixer, PauseHoldsThePlaceStopAndVolumeApplyAtOnce) {
    AudioMixer m(8, 2);
    const auto clip = engine::AudioClip::fromSamples("c", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, 1, 8);
    m.start(voice(1, clip));
    EXPECT_NEAR(left(m, 1)[0], 0.1f * AudioMixer::kHeadroom, 1e-6);
    m.pause(1);
    // Two frames go by while paused. Had they moved the voice on, the frame after resume would be
    // the fourth sample and not the second.
    EXPECT_EQ(left(m, 2), (std::vector<float>{0, 0}));
    m.resume(1);
    // A volume above 1 is taken as it is: 0.2 becomes 0.4.
    m.setVolume(1, 2);
    EXPECT_NEAR(left(m, 1)[0], 0.4f * AudioMixer::kHeadroom, 1e-6);  // the second sample, doubled
    m.stop(1);
    EXPECT_EQ(m.voiceCount(), 0u);
    EXPECT_EQ(left(m, 1)[0], 0.f);
}

TEST(AudioMixer, VoicesAddUpAndAuthoredClipsAreSilent) {
    AudioMixer m(8, 2);
    m.start(voice(1, engine::AudioClip::fromSamples("a", {0.7f, 0.2f}, 1, 8)));
    m.start(voice(2, engine::AudioClip::fromSamples("b", {0.7f, -0.1f}, 1, 8)));
    m.start(voice(3, engine::AudioClip::create("bgm_00", 96)));  // a name and a length, no samples
    // The clip without samples never becomes a voice, so two of the three starts count.
    EXPECT_EQ(m.voiceCount(), 2u);
    const auto l = left(m, 2);
    // Voices are summed, not averaged: 0.7 + 0.7 is 1.4, and in the next frame 0.2 - 0.1 is 0.1.
    // The limiter must leave a sum of this size alone.
    EXPECT_FLOAT_EQ(l[0], 1.4f * AudioMixer::kHeadroom);
    EXPECT_NEAR(l[1], 0.1f * AudioMixer::kHeadroom, 1e-6);
}

// A square wave of `seconds` at the given level, 1000 frames a second.
std::shared_ptr<engine::AudioClip> square(const char* name, float level, double seconds) {
    std::vector<float> s(size_t(seconds * 1000));
    // The sign flips every five samples, so a period is ten samples, or 100 Hz. All these waves
    // begin on the positive half and stay in step, which makes their peaks add up exactly: 1 and
    // 0.2 give 1.2.
    for (size_t i = 0; i < s.size(); ++i) s[i] = (i / 5) % 2 ? -level : level;
    return engine::AudioClip::fromSamples(name, std::move(s), 1, 1000);
}

TEST(AudioMixer, LoudVoicesTogetherAreLimitedUnderFullScaleAndTheGainComesBack) {
    struct Case {
        const char* what;
        std::vector<float> volumes;  // of full-scale voices playing together for half a second
        float peakAtLeast, peakAtMost;
    } cases[] = {
        {"one voice (and the quiet one) keeps its headroom",
         {1},
         1.2f * AudioMixer::kHeadroom,
         1.2f * AudioMixer::kHeadroom},
        {"two voices are limited", {1, 1}, 0.85f, AudioMixer::kCeiling},
        {"five voices are limited", {1, 1, 1, 1, 1}, 0.85f, AudioMixer::kCeiling},
        {"a voice turned up is limited", {3}, 0.85f, AudioMixer::kCeiling},
    };
    for (const auto& c : cases) {
        AudioMixer m(1000, 2);
        // Clip and mixer both run at 1000 frames a second, so no interpolation softens the peaks.
        // Ids count from 1 and stay clear of the quiet voice's 99.
        for (size_t i = 0; i < c.volumes.size(); ++i) m.start(voice(i + 1, square("loud", 1, 0.5), c.volumes[i]));
        // A quiet voice goes on after the loud ones: once the limiter lets go it plays as it is.
        m.start(voice(99, square("quiet", 0.2f, 2), 1));
        std::vector<float> out(2000 * 2);
        m.mix(out.data(), 2000);
        float peak = 0;
        // The loud clips last 500 frames, and both channels of those are searched.
        for (size_t i = 0; i < 500 * 2; ++i) peak = std::max(peak, std::abs(out[i]));
        EXPECT_GE(peak, c.peakAtLeast) << c.what;
        EXPECT_LE(peak, c.peakAtMost) << c.what;
        // Frame 1990 is near the end of the quiet clip's 2000 and leaves the limiter about a
        // second and a half after the loud voices to recover.
        EXPECT_NEAR(std::abs(out[1990 * 2]), 0.2f * AudioMixer::kHeadroom, 0.002f) << c.what << ": the gain came back";
    }
}

// What the child hears in the exercise: the music at full volume and Pibo speaking over it.
TEST(AudioMixer, SpeechOverTheExerciseMusicStaysUnderFullScale) {
    engine::ClipLibrary clips(std::string(PIBO_CONFIG_DIR) + "/clips.json");
    const auto music = clips.get("exercise_0"), speech = clips.get("guide_start");
    // Without samples there would be nothing to mix, and the ceiling check below would hold for no
    // good reason.
    ASSERT_TRUE(music && music->decoded() && speech && speech->decoded());
    AudioMixer m(48000, 2);
    m.start(voice(1, music, 1, true));
    m.start(voice(2, speech, 1));
    // One second of stereo, reused on each pass, so the figures rely on mix overwriting what the
    // previous call left.
    std::vector<float> out(48000 * 2);
    float peak = 0;
    double sum = 0;
    // Rounded up so that the end of the speech is heard too: 2.3 seconds would take three buffers,
    // the looping music filling the rest.
    const int seconds = int(std::ceil(speech->length()));
    for (int second = 0; second < seconds; ++second) {
        m.mix(out.data(), 48000);
        for (float v : out) {
            peak = std::max(peak, std::abs(v));
            sum += double(v) * v;
        }
    }
    EXPECT_LE(peak, AudioMixer::kCeiling);
    // The root mean square over both channels. The peak check alone would also accept a mix turned
    // down to silence.
    EXPECT_GT(std::sqrt(sum / (seconds * 48000 * 2)), 0.05) << "the mix is turned down too far";
}

TEST(AudioMixer, StereoClipKeepsItsChannelsApart) {
    AudioMixer m(8, 2);
    // Two interleaved frames: 0.1 left with -0.3 right, then 0.2 with -0.4.
    m.start(voice(1, engine::AudioClip::fromSamples("s", {0.1f, -0.3f, 0.2f, -0.4f}, 2, 8)));
    std::vector<float> out(4);
    m.mix(out.data(), 2);
    const std::vector<float> want{0.1f, -0.3f, 0.2f, -0.4f};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(out[i], want[i] * AudioMixer::kHeadroom) << i;
}

// A downloaded line is decoded as the mixer reads it, and sounds the same as the clip decoded
// at once; it is still mostly undecoded after the first buffer.
TEST(AudioMixer, AnMp3ClipDecodedAsItPlaysSoundsAsOneDecodedAtOnce) {
    std::ifstream in(std::string(PIBO_SOURCE_DIR) + "/tests/engine/data/tone-1.25s-44100-stereo.mp3", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto streamed = engine::AudioClip::fromMp3("line", bytes);
    ASSERT_TRUE(streamed);
    // The samples come from a second clip made of the same bytes, because reading them all from
    // `streamed` would decode it before it plays.
    const std::vector<float> all = engine::AudioClip::fromMp3("line", bytes)->data();
    auto whole = engine::AudioClip::fromSamples("line", all, streamed->channels(), streamed->frequency());
    AudioMixer a(48000, 2), b(48000, 2);
    a.start(voice(1, streamed, 0.5f));
    b.start(voice(1, whole, 0.5f));
    std::vector<float> outA(512 * 2), outB(512 * 2);
    // 140 buffers of 512 frames are 71680 frames, about 1.49 seconds at 48000 a second.
    for (int buffer = 0; buffer < 140; ++buffer) {  // past the clip's end
        a.mix(outA.data(), 512);
        b.mix(outB.data(), 512);
        // Exact equality, not a tolerance: where the buffers happen to end must not change a
        // single sample.
        ASSERT_EQ(outA, outB) << "buffer " << buffer;
        // dataUpTo(0) asks for no further decoding, so its size tells how far playing has got.
        if (buffer == 0) EXPECT_LT(streamed->dataUpTo(0).size(), all.size() / 2);
    }
    EXPECT_EQ(streamed->dataUpTo(0).size(), all.size());
}

// Short WAVE files of their own, so a clip can be let go of and decoded again.
class MixerClipFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        dir_ =
            std::filesystem::temp_directory_path() / ("pibo-mixer-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A mono clip of `frames` samples at 8 Hz, sample k being (k + seed) % 97 / 100.
    std::shared_ptr<engine::AudioClip> clip(const std::string& name, size_t frames, int seed) {
        std::vector<int16_t> pcm;
        // The largest value is 96 * 327 = 31392, which still fits 16 bits; 327 / 32768 is close to
        // 1/100. Different seeds shift the pattern, so the clips differ.
        for (size_t k = 0; k < frames; ++k) pcm.push_back(int16_t((int(k) + seed) % 97 * 327));
        const auto file = (dir_ / (name + ".wav")).string();
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // fromFile opens it.
        std::ofstream(file, std::ios::binary) << engine::WavCodec::encodePcm16(pcm, 1, 8);
        return engine::AudioClip::fromFile(name, file, 0);
    }
    // Capacity and not size, since the budget is about memory held.
    static size_t bytesOf(const engine::AudioClip& c) { return c.data().capacity() * sizeof(float); }

private:
    std::filesystem::path dir_;
};

TEST_F(MixerClipFiles, ClipsNoVoicePlaysGoBackToTheirFilesPastTheBudgetAndSoundTheSameAgain) {
    const auto a = clip("a", 400, 0), b = clip("b", 400, 30), c = clip("c", 400, 60);
    ASSERT_TRUE(a->decoded() && b->decoded());
    // Room for two resting clips, not three.
    AudioMixer m(8, 2, bytesOf(*a) + bytesOf(*b));
    m.start(voice(1, a));
    const auto first = left(m, 400);
    m.start(voice(2, b));
    // One frame more than the clip has, so b has surely ended and rests beside a.
    left(m, 401);
    EXPECT_TRUE(a->loaded() && b->loaded()) << "both fit";
    m.start(voice(3, c));
    // Half of c's 400 frames: it is still playing and does not count as resting.
    left(m, 200);
    EXPECT_TRUE(a->loaded()) << "nothing rests past the budget while c plays";
    // Now c has ended too. Three clips rest where two fit, and a has rested longest.
    left(m, 201);
    EXPECT_FALSE(a->loaded()) << "the longest resting clip goes";
    EXPECT_TRUE(b->loaded() && c->loaded());
    m.start(voice(4, a));
    EXPECT_EQ(left(m, 400), first) << "decoded again, it sounds as before";
    EXPECT_FALSE(b->loaded()) << "a rests again, latest: b is now the longest resting";
    EXPECT_TRUE(a->loaded() && c->loaded());
}

TEST_F(MixerClipFiles, PlayingClipsAndClipsWithoutAFileStayInMemory) {
    const auto music = clip("music", 400, 0), line = clip("line", 40, 5);
    const auto recorded = engine::AudioClip::fromSamples("recorded", {0.1f, 0.2f}, 1, 8);
    // With a budget of zero, a clip that can be read again from its file goes as soon as no voice
    // plays it.
    AudioMixer m(8, 2, 0);
    m.start(voice(1, music, 1, true));
    m.start(voice(2, line));
    m.start(voice(3, recorded));
    // 600 frames take the 400-frame music into its second pass, while the 40-frame line and the
    // two recorded samples have run out.
    left(m, 600);
    EXPECT_TRUE(music->loaded()) << "a looping voice still plays it";
    EXPECT_FALSE(line->loaded());
    EXPECT_TRUE(recorded->loaded()) << "no file to decode it from again";
    // Ten seconds at 8 Hz is sample 80 of a clip with 40.
    m.start(voice(4, line, 1, false, 10));  // starts past its end: nothing to play
    EXPECT_FALSE(line->loaded());
    m.stop(1);
    // stop applies the budget itself; no mix call comes between.
    EXPECT_FALSE(music->loaded());
}

// An MP3 file stopped early rests with what was decoded of it, decoding nothing more to weigh it;
// let go of and played again it sounds the same.
TEST_F(MixerClipFiles, AnMp3StoppedEarlyRestsPartlyDecodedAndSoundsTheSameAgain) {
    std::ifstream in(std::string(PIBO_SOURCE_DIR) + "/tests/engine/data/tone-1.25s-44100-stereo.mp3", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This file lies outside dir_, so TearDown does not remove it and the test's last line does.
    const auto file = std::filesystem::temp_directory_path() / ("pibo-mixer-" + std::to_string(::getpid()) + ".mp3");
    std::ofstream(file, std::ios::binary) << bytes;
    const auto song = engine::AudioClip::fromFile("song", file.string(), 0);
    // Times the channels, to compare with the interleaved floats that dataUpTo returns.
    const size_t whole = song->samples() * size_t(song->channels());
    AudioMixer keeps(44100, 2);
    keeps.start(voice(1, song));
    const auto first = left(keeps, 512);
    keeps.stop(1);
    EXPECT_TRUE(song->loaded());
    EXPECT_LT(song->dataUpTo(0).size(), whole) << "weighing the resting clip decoded it to its end";
    // The same clip in a mixer with no budget: stopping it lets go of the samples, and the next
    // start has to decode them from the file again.
    AudioMixer lets(44100, 2, 0);
    lets.start(voice(1, song));
    lets.stop(1);
    EXPECT_FALSE(song->loaded());
    lets.start(voice(2, song));
    EXPECT_EQ(left(lets, 512), first);
    std::filesystem::remove(file);
}

TEST(WindowLook, ColoursReadAsHexAndMalformedOnesAreRefused) {
    struct Case {
        const char* text;
        bool ok;
        engine::Color want;
    } cases[] = {
        {"#ff8000", true, {1, 128 / 255.f, 0, 1}},
        {"#00000080", true, {0, 0, 0, 128 / 255.f}},
        {"#FFFFFF", true, {1, 1, 1, 1}},
        {"ff8000", false, {}},
        {"#ff80", false, {}},
        {"#gg0000", false, {}},
    };
    for (const auto& c : cases) {
        // Nine lies outside the 0 to 1 range of a parsed component, so finding it afterwards shows
        // that a refused text left the colour untouched.
        engine::Color got{9, 9, 9, 9};
        EXPECT_EQ(pibo::window::WindowLook::parseColor(c.text, got), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(got.r, c.want.r) << c.text;
            EXPECT_FLOAT_EQ(got.g, c.want.g) << c.text;
            EXPECT_FLOAT_EQ(got.b, c.want.b) << c.text;
            EXPECT_FLOAT_EQ(got.a, c.want.a) << c.text;
        } else {
            EXPECT_EQ(got.r, 9) << c.text;
        }
    }
}

TEST(WindowLook, TheShippedLookNamesEveryLevelModelAndTheBackgrounds) {
    pibo::window::WindowLook look;
    std::string error;
    ASSERT_TRUE(look.load(std::string(PIBO_CONFIG_DIR) + "/window/look.json", &error)) << error;
    for (const char* model : {"P1", "P3", "P4", "P7", "P9", "custom"}) EXPECT_TRUE(look.figures.count(model)) << model;
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(look.skies.count("Materials/SwitchBG/" + std::to_string(i))) << i;
    // A model name with "custom" in it takes the custom look; an unknown sprite still gets a look.
    EXPECT_EQ(&look.figure("customSchool"), &look.figure("custom"));
    // Addresses are compared to tell entries apart; this shows the match above is not just one
    // look shared by every name.
    EXPECT_NE(&look.figure("custom"), &look.figure("P1"));
    EXPECT_EQ(look.sprite("").shape, "rect");
}

}  // namespace
