// The device microphone on the engine clock and the WAV files it hears.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/WavCodec.h"
#include "engine/device/Device.h"
#include "engine/device/Microphone.h"
#include "support/TempDir.h"

using engine::Device;
using engine::Microphone;
using engine::WavCodec;

namespace {

// A ramp: sample i is i / n, so where a sample came from can be read off its value.
std::vector<float> ramp(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = float(i) / float(n);
    return v;
}

struct MicFixture : ::testing::Test {
    Device device;
    Microphone& mic = device.microphone();
    double now = 0;
    MicFixture() {
        mic.setClock([this] { return now; });
    }
};

TEST_F(MicFixture, ARecordingSpansItsWholeLengthAndFillsAsTheClockRuns) {
    mic.hear(ramp(8000), 8000);  // one second of sound, then silence
    auto clip = mic.start("", false, 60, 8000);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples(), 480000u) << "a 60-second clip at 8000 samples/s, from the start";
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 8000);

    now = 0.5;
    EXPECT_EQ(mic.getPosition(""), 4000);
    EXPECT_FLOAT_EQ(clip->data()[3999], 3999.0f / 8000);
    EXPECT_FLOAT_EQ(clip->data()[4000], 0.0f) << "not heard yet";
    now = 3;
    EXPECT_TRUE(mic.isRecording(""));
    mic.end("");
    EXPECT_FALSE(mic.isRecording(""));
    EXPECT_EQ(mic.getPosition(""), 0);
    EXPECT_FLOAT_EQ(clip->data()[7999], 7999.0f / 8000);
    EXPECT_FLOAT_EQ(clip->data()[8000], 0.0f) << "silence once the queue ran dry";
    EXPECT_EQ(clip->samples(), 480000u) << "ending early keeps the clip's length";
    EXPECT_DOUBLE_EQ(mic.queuedSeconds(), 0.0);
}

// A live device (the window's) comes after queued sound and hears from the start of each
// recording, not what it caught before.
TEST_F(MicFixture, ALiveDeviceFollowsTheQueueAndRestartsWithEachRecording) {
    std::vector<float> live;  // what the device caught, oldest first
    int restarts = 0;
    mic.setLive({[&] {
                     ++restarts;
                     live.clear();
                 },
                 [&](size_t frames, int) {
                     const size_t n = std::min(frames, live.size());
                     std::vector<float> out(live.begin(), live.begin() + long(n));
                     live.erase(live.begin(), live.begin() + long(n));
                     return out;
                 }});
    live.assign(100, 0.9f);  // caught before any recording
    mic.hear(std::vector<float>(4, 0.5f), 8000);
    auto clip = mic.start("", false, 1, 8000);
    ASSERT_TRUE(clip);
    EXPECT_EQ(restarts, 1);
    live.assign(3, 0.25f);
    now = 10.0 / 8000;
    EXPECT_EQ(mic.getPosition(""), 10);
    // The queued file first, then the device, then silence for what it has not caught yet.
    const std::vector<float> want = {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0, 0, 0};
    EXPECT_EQ(std::vector<float>(clip->data().begin(), clip->data().begin() + 10), want);
    mic.end("");
    mic.clearLive();
    live.assign(5, 0.25f);
    EXPECT_EQ(mic.take(2, 8000), (std::vector<float>{0, 0})) << "no live device, silence";
}

TEST_F(MicFixture, ARecordingWithoutLoopStopsWhenItsClipIsFull) {
    auto clip = mic.start(Microphone::kDefaultDevice, false, 2, 8000);
    ASSERT_TRUE(clip);
    now = 1.99;
    EXPECT_TRUE(mic.isRecording(""));
    now = 2.0;
    EXPECT_FALSE(mic.isRecording("")) << "full after its length";
    mic.hear(ramp(100), 8000);
    now = 5;
    mic.end("");
    EXPECT_DOUBLE_EQ(mic.queuedSeconds(), 100.0 / 8000) << "nothing is taken after the clip was full";
}

TEST_F(MicFixture, OtherRatesAreResampledAndFilesAreMixedToMono) {
    // Stereo at 16000: left 0.5, right -0.1, so the mono sound is 0.2.
    std::vector<int16_t> pcm;
    for (int i = 0; i < 16000; ++i) {
        pcm.push_back(16384);
        pcm.push_back(-3277);
    }
    TempDir dir;
    dir.write("st.wav", WavCodec::encodePcm16(pcm, 2, 16000, "hi"));
    std::string error;
    ASSERT_TRUE(mic.hearFile(dir.file("st.wav"), error)) << error;
    EXPECT_NEAR(mic.queuedSeconds(), 1.0, 1e-9);
    std::vector<float> got = mic.take(8000, 8000);
    ASSERT_EQ(got.size(), 8000u);
    EXPECT_NEAR(got[0], 0.2f, 1e-3);
    EXPECT_NEAR(got[7999], 0.2f, 1e-3);
    EXPECT_NEAR(mic.queuedSeconds(), 0.0, 1e-9) << "one second of 16000-Hz input makes 8000 samples at 8000 Hz";
    EXPECT_EQ(mic.take(4, 8000), std::vector<float>(4, 0.0f));

    // 12000 Hz to 8000: every output sample lies 1.5 input samples after the one before.
    mic.hear(ramp(12), 12000);
    got = mic.take(8, 8000);
    EXPECT_FLOAT_EQ(got[0], 0.0f);
    EXPECT_FLOAT_EQ(got[1], 1.5f / 12);
    EXPECT_FLOAT_EQ(got[7], 10.5f / 12);
    EXPECT_FLOAT_EQ(mic.take(1, 8000)[0], 0.0f) << "all twelve were heard";

    dir.write("bad.wav", "RIFF....WAVEjunk");
    EXPECT_FALSE(mic.hearFile(dir.file("bad.wav"), error));
    EXPECT_FALSE(mic.hearFile(dir.file("missing.wav"), error));
}

TEST_F(MicFixture, NoDeviceOrNoPermissionMeansNoRecording) {
    device.setPermission(Device::kMicrophone, false);
    EXPECT_EQ(mic.start("", false, 60, 8000), nullptr);
    device.setPermission(Device::kMicrophone, true);
    EXPECT_EQ(mic.start("another mic", false, 60, 8000), nullptr);
    EXPECT_EQ(mic.start("", false, 0, 8000), nullptr);
    EXPECT_EQ(mic.start("", false, 60, 0), nullptr);
    ASSERT_TRUE(mic.start("", false, 60, 8000));
    mic.setPresent(false);
    EXPECT_TRUE(mic.devices().empty());
    EXPECT_FALSE(mic.isRecording("")) << "the recording ends with the device";
    EXPECT_EQ(mic.start("", false, 60, 8000), nullptr);
}

TEST_F(MicFixture, ALoopingRecordingWrapsRound) {
    mic.hear(ramp(24000), 8000);
    auto clip = mic.start("", true, 2, 8000);
    ASSERT_TRUE(clip);
    now = 2.5;
    EXPECT_TRUE(mic.isRecording(""));
    EXPECT_EQ(mic.getPosition(""), 4000);
    EXPECT_FLOAT_EQ(clip->data()[0], 16000.0f / 24000) << "the third second overwrote the first";
    EXPECT_FLOAT_EQ(clip->data()[4000], 4000.0f / 24000);
}

TEST(WavCodec, SixteenBitRoundTripKeepsSamplesRateAndComment) {
    const std::vector<int16_t> pcm = {0, 1, -1, 32767, -32768, 12345};
    const std::string bytes = WavCodec::encodePcm16(pcm, 1, 8000, "我想听故事");
    WavCodec::Result r;
    std::string error;
    ASSERT_TRUE(WavCodec::decode(bytes, r, error)) << error;
    EXPECT_EQ(r.frequency, 8000);
    EXPECT_EQ(r.channels, 1);
    EXPECT_EQ(r.comment, "我想听故事");
    ASSERT_EQ(r.samples.size(), pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) EXPECT_FLOAT_EQ(r.samples[i], pcm[i] / 32768.0f) << i;
    EXPECT_DOUBLE_EQ(WavCodec::length(bytes), 6.0 / 8000);
    auto clip = engine::AudioClip::fromWav("x", bytes);
    ASSERT_TRUE(clip);
    EXPECT_DOUBLE_EQ(clip->length(), 6.0 / 8000);
}

TEST(WavCodec, OtherWidthsCutDataAndNonWaveBytes) {
    // 8-bit unsigned stereo, 4 frames, with a data chunk that claims more than is there.
    std::string b = WavCodec::encodePcm16({}, 2, 22050);
    // Rewrite the fmt chunk to 8 bits: block align 2, byte rate 44100.
    b[32] = 2;
    b[34] = 8;
    b[28] = static_cast<char>(44100 & 0xff);
    b[29] = static_cast<char>((44100 >> 8) & 0xff);
    b[40] = 100;  // data size 100, only 8 bytes follow
    b += std::string("\x80\x00\xff\x80\x80\x80\x40\xc0", 8);
    WavCodec::Result r;
    std::string error;
    ASSERT_TRUE(WavCodec::decode(b, r, error)) << error;
    ASSERT_EQ(r.samples.size(), 8u);
    EXPECT_FLOAT_EQ(r.samples[0], 0.0f);
    EXPECT_FLOAT_EQ(r.samples[1], -1.0f);
    EXPECT_FLOAT_EQ(r.samples[2], 127.0f / 128);
    EXPECT_DOUBLE_EQ(WavCodec::length(b), 4.0 / 22050);

    // 32-bit float: out-of-range values are clamped, a NaN is silence.
    std::string f = WavCodec::encodePcm16({}, 1, 8000);
    f[20] = 3;   // format: float
    f[34] = 32;  // bits per sample
    f[32] = 4;   // block align
    f[28] = static_cast<char>(32000 & 0xff);
    f[29] = static_cast<char>(32000 >> 8);
    f[40] = 12;
    f += std::string(
        "\x00\x00\xc0\x7f"
        "\x00\x00\x20\x40"
        "\x00\x00\x00\x3f",
        12);  // NaN, 2.5, 0.5
    ASSERT_TRUE(WavCodec::decode(f, r, error)) << error;
    EXPECT_EQ(r.samples, (std::vector<float>{0.0f, 1.0f, 0.5f}));

    for (std::string bad : {std::string(), std::string("RIFF"), std::string("RIFF\x04\x00\x00\x00WAVE", 12),
                            std::string("{\"err_no\": 3301}"), WavCodec::encodePcm16({1}, 1, 0),
                            WavCodec::encodePcm16({1}, 1, 768001), WavCodec::encodePcm16({1}, 1, -15744)}) {
        EXPECT_FALSE(WavCodec::decode(bad, r, error)) << bad;
        EXPECT_LT(WavCodec::length(bad), 0);
    }
}

}  // namespace
