// Spectrum, loudness and beats of decoded samples: what the exercise light show and the story
// visualiser read from the sources being played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSpectrumAnalyzer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/BeatDetector.h"
#include "engine/audio/Spectrum.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

constexpr double kStep = 1.0 / 60;
// Tones can be told apart up to half this rate, 11025 Hz, which leaves room for the highest one
// used here, 8000 Hz.
constexpr int kRate = 22050;

std::vector<float> tone(double hz, double seconds, double amp, int rate = kRate) {
    std::vector<float> v(size_t(seconds * rate));
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(amp * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return v;
}

// Short decaying bursts at `times` over a quiet, steady tone: beats a listener would hear.
std::vector<float> clicks(const std::vector<double>& times, double seconds) {
    // The steady tone is quiet but not silent, so the detector has to pick the bursts out of a
    // signal and not just notice that sound begins.
    std::vector<float> v = tone(330, seconds, 0.05);
    for (double t : times) {
        const size_t at = size_t(t * kRate);
        for (size_t i = 0; i < size_t(0.08 * kRate) && at + i < v.size(); ++i) {
            const double s = double(i) / kRate;
            // A 90 Hz thump added to the tone. After its 0.08 s the decay is down to exp(-4),
            // about 0.02, so cutting it there leaves no step that could pass for another beat.
            v[at + i] += float(0.8 * std::exp(-s / 0.02) * std::sin(2 * std::numbers::pi * 90 * s));
        }
    }
    return v;
}

// For equal values the first bin wins, so an all-zero spectrum gives 0.
size_t peakBin(const std::vector<float>& m) { return size_t(std::max_element(m.begin(), m.end()) - m.begin()); }

TEST(SpectrumTest, AToneCentredOnABinReadsItsAmplitudeThereWhateverTheWindow) {
    // A spectrum of 64 bins takes 128 samples. The tones below make a whole number of turns in
    // them, so without a window nothing leaks into other bins.
    const size_t count = 64, n = 2 * count;
    for (FFTWindow w : {FFTWindow::Rectangular, FFTWindow::Triangle, FFTWindow::Hamming, FFTWindow::Hanning,
                        FFTWindow::Blackman, FFTWindow::BlackmanHarris}) {
        for (size_t bin : {3u, 20u, 50u}) {
            std::vector<float> x(n);
            for (size_t i = 0; i < n; ++i)
                x[i] = float(0.5 * std::sin(2 * std::numbers::pi * double(bin) * double(i) / double(n)));
            std::vector<float> m(count);
            Spectrum::magnitudes(x.data(), count, w, m.data());
            SCOPED_TRACE("window " + std::to_string(int(w)) + " bin " + std::to_string(bin));
            EXPECT_EQ(peakBin(m), bin);
            EXPECT_NEAR(m[bin], 0.5, w == FFTWindow::Rectangular ? 1e-4 : 0.03);
            // Far from the tone there is (next to) nothing.
            EXPECT_LT(m[(bin + 10) % count], w == FFTWindow::Rectangular ? 1e-4 : 0.01);
        }
    }
}

class SpectrumSourceTest : public ::testing::Test {
protected:
    // The engine and its scene must exist before source() is called, since GameObject::create is
    // given neither.
    std::unique_ptr<Engine> eng = std::make_unique<Engine>();
    void SetUp() override { eng->scenes().createScene("Test"); }
    AudioSource* source(const char* name) { return GameObject::create(name)->addComponent<AudioSource>(); }
};

// A clip of two halves, 1 kHz then 4 kHz: the source's spectrum and loudness are those of the
// half at its play position on the engine clock.
TEST_F(SpectrumSourceTest, ASourceShowsTheSpectrumAndLoudnessAtItsPlayPosition) {
    std::vector<float> samples = tone(1000, 1.0, 0.5);
    const std::vector<float> high = tone(4000, 1.0, 0.25);
    samples.insert(samples.end(), high.begin(), high.end());
    auto* src = source("music");
    src->setClip(AudioClip::fromSamples("halves", samples, 1, kRate));
    std::vector<float> m(512);
    // 512 bins come from 1024 samples, so one bin is about 21.5 Hz wide. 1000 Hz falls between two
    // bins, which is why the peak may be off by one bin width.
    const double binHz = double(kRate) / 1024;

    src->getSpectrumData(m, 0, FFTWindow::Hanning);
    EXPECT_EQ(*std::max_element(m.begin(), m.end()), 0.f) << "nothing plays yet";
    EXPECT_EQ(src->loudness(), 0.f);

    src->play();
    eng->runFor(0.5, kStep);
    src->getSpectrumData(m, 0, FFTWindow::Hanning);
    EXPECT_NEAR(double(peakBin(m)) * binHz, 1000, binHz);
    // Loudness is the root mean square, which for a sine is its amplitude over the square root of
    // two: 0.5 gives about 0.354, and 0.25 in the second half about 0.177.
    EXPECT_NEAR(src->loudness(), 0.5 / std::sqrt(2), 0.01);

    eng->runFor(1.0, kStep);  // 1.5 s in
    src->getSpectrumData(m, 0, FFTWindow::Hanning);
    EXPECT_NEAR(double(peakBin(m)) * binHz, 4000, binHz);
    EXPECT_NEAR(src->loudness(), 0.25 / std::sqrt(2), 0.01);

    // Paused, the source is silent; the clip over, too.
    src->pause();
    EXPECT_EQ(src->loudness(), 0.f);
    src->unPause();
    // The pause kept the position at 1.5 s, so another 0.6 s runs past the end of the 2 s clip.
    eng->runFor(0.6, kStep);
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(src->loudness(), 0.f);
}

TEST(BeatDetectorTest, FindsEachClickOfASyntheticClipAndNothingElse) {
    const std::vector<double> at = {0.5, 1.1, 1.6, 2.45, 3.0, 3.35, 4.2};
    // The gaps are uneven, from 0.35 to 0.85 s, so a detector that merely fell into a steady tempo
    // would miss some.
    auto clip = AudioClip::fromSamples("clicks", clicks(at, 5.0), 1, kRate);
    const std::vector<double> found = BeatDetector::beats(*clip);
    // Must be an ASSERT: the loop below indexes found by the positions in at.
    ASSERT_EQ(found.size(), at.size());
    for (size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(found[i], at[i], 0.03) << i;

    // A steady tone has no beats; neither has silence.
    EXPECT_TRUE(BeatDetector::beats(*AudioClip::fromSamples("tone", tone(440, 3, 0.5), 1, kRate)).empty());
    EXPECT_TRUE(
        BeatDetector::beats(*AudioClip::fromSamples("quiet", std::vector<float>(kRate * 2, 0.f), 1, kRate)).empty());
}

TEST_F(SpectrumSourceTest, TheAnalyzerRaisesABeatWhenThePlayPositionPassesItAlsoAroundALoop) {
    const std::vector<double> at = {0.3, 0.9, 1.5};
    auto* src = source("exercise");
    src->setClip(AudioClip::fromSamples("loop", clicks(at, 2.0), 1, kRate));
    src->setLoop(true);
    auto* vis = GameObject::create("vis")->addComponent<AudioSpectrumAnalyzer>();
    vis->setSource(0, src);
    std::vector<double> raised;
    vis->onBeat.addListener([&] { raised.push_back(eng->time()); });

    eng->runFor(1.0, kStep);
    EXPECT_TRUE(raised.empty()) << "no beats while the source is silent";
    // Beats are timed from the moment of play, not from engine time zero, as a second has already
    // passed in silence.
    const double start = eng->time();
    src->play();
    eng->runFor(4.0, kStep);  // two turns of the loop
    // The expected times are the analyzer's own beats and not the authored ones, so this test is
    // about when beats are raised, not how exactly they are found.
    const std::vector<double> beats = vis->beatsOf(src->clip());
    ASSERT_EQ(beats.size(), 3u);
    ASSERT_EQ(raised.size(), 6u);
    for (size_t i = 0; i < raised.size(); ++i) {
        // The fifth beat, i = 4, is the second beat of the second turn: start + beats[1] + 2.0.
        const double expected = start + beats[i % 3] + 2.0 * double(i / 3);
        EXPECT_GE(raised[i], expected - 1e-9) << i;
        // A beat is raised by the first tick at or past it, so it may be up to one step late but
        // not early; the 1e-9 absorbs rounding in the summed clock.
        EXPECT_LE(raised[i], expected + kStep + 1e-9) << i;
    }

    // Paused, no beats pass; stopped, neither.
    src->pause();
    eng->runFor(2.0, kStep);
    src->stop();
    eng->runFor(2.0, kStep);
    EXPECT_EQ(raised.size(), 6u);
}

TEST_F(SpectrumSourceTest, ABandVolumeHearsOnlyTheTonesInsideItsBand) {
    struct Case {
        double hz;
        int band;
    };
    // One tone inside each band, so the loop below checks both that the right band hears it and
    // that the others stay quiet.
    const Case cases[] = {{40, 0}, {120, 1}, {350, 2}, {1000, 3}, {3000, 4}, {5000, 5}, {8000, 6}};
    auto* vis = GameObject::create("vis")->addComponent<AudioSpectrumAnalyzer>();
    for (const Case& c : cases) {
        auto* src = source("tone");
        src->setClip(AudioClip::fromSamples("tone", tone(c.hz, 1.0, 0.4), 1, kRate));
        // Puts the new source in slot 0 in place of the one from the last round, which was
        // stopped.
        vis->setSource(0, src);
        src->play();
        eng->runFor(0.5, kStep);
        SCOPED_TRACE(std::to_string(c.hz) + " Hz");
        for (int b = 0; b < AudioSpectrumAnalyzer::kBands; ++b) {
            if (b == c.band)
                EXPECT_NEAR(vis->bandVolume(0, b), 0.4, 0.08);
            else
                EXPECT_LT(vis->bandVolume(0, b), 0.1) << "band " << b;
        }
        // A band reads near the tone's amplitude of 0.4, while the overall value is a root mean
        // square, about 0.283.
        EXPECT_NEAR(vis->bandVolume(0, AudioSpectrumAnalyzer::kOverall), 0.4 / std::sqrt(2), 0.01);
        src->stop();
    }
}

TEST(FileClipTest, AClipNamedWithAFileDecodesItsSamplesOnFirstUse) {
    TempDir dir;
    dir.write("clips.json", R"({"clips": [{"name": "song", "length": 9, "file": "audio/song.mp3"},
                                           {"name": "broken", "length": 3, "file": "audio/broken.mp3"}]})");
    std::filesystem::create_directories(dir.path() + "/audio");
    std::filesystem::copy_file(std::string(PIBO_SOURCE_DIR) + "/config/audio/exercise_0.mp3",
                               dir.path() + "/audio/song.mp3");
    // JSON text under an mp3 name: the file exists and can be read, but holds no audio to decode.
    dir.write("audio/broken.mp3", "{\"code\": 500}");
    Engine::Options o;
    o.configDir = dir.path();
    Engine eng(o);
    auto& clips = AudioSystem::of(eng).clips();
    auto song = clips.get("song");
    ASSERT_TRUE(song);
    EXPECT_EQ(song->length(), 9) << "the authored length until the samples are needed";
    // The call itself does the decoding, and with it the authored 9 s gives way to the file's real
    // length of about 32 s.
    EXPECT_TRUE(song->decoded());
    EXPECT_NEAR(song->length(), 32.0, 0.1);
    EXPECT_EQ(song->frequency(), 22050);
    // A file that does not decode leaves a silent clip of the authored length.
    auto broken = clips.get("broken");
    EXPECT_FALSE(broken->decoded());
    EXPECT_EQ(broken->length(), 3);
}

// The shipped exercise music: authored lengths are the files' own, and the beats found in each
// are its kick drums, one per beat of its tempo.
TEST(ShippedMusicTest, EachExerciseClipBeatsAtItsTempo) {
    Engine eng;
    struct Case {
        const char* name;
        double bpm;
    };
    for (const Case& c : {Case{"exercise_0", 120}, Case{"exercise_1", 128}, Case{"exercise_2", 110}}) {
        SCOPED_TRACE(c.name);
        auto clip = AudioSystem::of(eng).clips().get(c.name);
        ASSERT_TRUE(clip);
        // Read before decoded() is called, because decoding replaces the authored length with that
        // of the samples.
        const double authored = clip->length();
        ASSERT_TRUE(clip->decoded());
        EXPECT_NEAR(clip->length(), authored, 0.1);
        const std::vector<double> beats = BeatDetector::beats(*clip);
        const double period = 60 / c.bpm;
        // Beats that fit into the clip, rounded to the nearest whole: at 120 beats per minute the
        // period is 0.5 s, so 32 s give 64. One beat may be missing, but an extra one fails the
        // test.
        const int expected = int(std::floor(clip->length() / period + 0.5));
        EXPECT_GE(int(beats.size()), expected - 1);
        EXPECT_LE(int(beats.size()), expected);
        for (size_t i = 1; i < beats.size(); ++i) EXPECT_NEAR(beats[i] - beats[i - 1], period, 0.03) << i;
    }
}

}  // namespace
