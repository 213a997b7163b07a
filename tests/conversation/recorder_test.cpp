// Hold-to-talk through the host's recorder: the WAV file it writes from what the microphone
// hears, the hand-over to the chat's recorded-speech turn, and the host's audio-length answers.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/frame/PopupManager.h"
#include "engine/audio/Mp3Decoder.h"
#include "engine/audio/WavCodec.h"
#include "engine/device/Device.h"
#include "engine/net/HttpRequest.h"
#include "support/ConversationFixture.h"

namespace {

// Returns the bytes unchanged, and an empty string when the file can't be opened.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Puts the test in place of the chat: recorded turns are collected instead of sent, and each test
// decides when, or whether, a turn completes.
class RecorderTest : public ConversationFixture {
protected:
    struct Turn {
        std::string file;
        std::function<void()> onComplete;
    };
    std::vector<Turn> turnsStarted;

    pibo::AndroidMcroPhoneMgr* mgr() { return pibo::AndroidMcroPhoneMgr::Instance(); }
    void acceptTurns() {
        // Returning true reports that the turn has started. The completion is kept and not run, so
        // the recording stays on disk until a test calls it.
        mgr()->recordedTurn = [this](const std::string& file, std::function<void()> done) {
            turnsStarted.push_back({file, std::move(done)});
            return true;
        };
    }
};

TEST_F(RecorderTest, TheRecordingHoldsWhatTheMicrophoneHeardAndGoesToTheChat) {
    startMainScene();
    acceptTurns();
    eng->device().microphone().hear(std::vector<float>(32000, 0.25f), 16000);  // two seconds
    mgr()->StartRecoding();
    ASSERT_TRUE(mgr()->fileNameTem.has_value());
    // A copy, to be compared with the path handed to the turn after the release.
    const std::string file = *mgr()->fileNameTem;
    runFor(2.5);
    mgr()->EndRecoding();

    ASSERT_EQ(turnsStarted.size(), 1u);
    EXPECT_EQ(turnsStarted[0].file, file);
    engine::WavCodec::Result wav;
    std::string error;
    ASSERT_TRUE(engine::WavCodec::decode(readFile(file), wav, error)) << error;
    // The microphone was fed at 16000 samples a second but the file is written at 8000, so the
    // recorder has to convert the rate. The length follows the time held, 2.5 seconds give or take
    // a frame, and not the two seconds of sound.
    EXPECT_EQ(wav.frequency, 8000);
    EXPECT_NEAR(wav.length(), 2.5, 1.0 / 60 + 1e-9);
    EXPECT_NEAR(wav.samples[0], 0.25f, 1e-3);
    // Two seconds at 8000 fill samples 0 to 15999, so this is the last one heard. The silence
    // check below starts 100 samples later to keep clear of the edge.
    EXPECT_NEAR(wav.samples[15999], 0.25f, 1e-3);
    EXPECT_FLOAT_EQ(wav.samples[16100], 0.0f) << "silence after the two seconds heard";
    // Whole seconds, cut off and not rounded up: 2.5 gives 2.
    EXPECT_EQ(mgr()->getAudioDuration(file), 2);

    turnsStarted[0].onComplete();
    EXPECT_FALSE(std::filesystem::exists(file)) << "the finished turn deletes the recording";
    EXPECT_TRUE(logged(file));
    EXPECT_EQ(mgr()->getAudioDuration(file), 0);
}

TEST_F(RecorderTest, AReleaseAfterAFailedPressSendsThePreviousRecordingAgain) {
    startMainScene();
    acceptTurns();
    mgr()->StartRecoding();
    runFor(1);
    mgr()->EndRecoding();
    ASSERT_EQ(turnsStarted.size(), 1u);
    const std::string first = turnsStarted[0].file;
    // Completing the first turn deletes its file, so the second turn below is given a path that no
    // longer exists.
    turnsStarted[0].onComplete();

    // The next recording cannot be written: the host's call fails.
    std::filesystem::create_directories(dir.file("data/record_2.wav"));
    logs->clear();
    mgr()->StartRecoding();
    EXPECT_TRUE(logged("AndroidMcroPhoneMgr>>>StartRecoding>>>failed,caused by "));
    EXPECT_EQ(mgr()->fileNameTem, first) << "the path of the last recording stays";
    runFor(1);
    mgr()->EndRecoding();
    ASSERT_EQ(turnsStarted.size(), 2u);
    EXPECT_EQ(turnsStarted[1].file, first);
    EXPECT_FALSE(std::filesystem::exists(first)) << "already deleted: the turn finds it unreadable";
}

TEST_F(RecorderTest, WithoutThePermissionThePressToastsAndTheReleaseDoesNothing) {
    startMainScene();
    acceptTurns();
    eng->device().setPermission(engine::Device::kMicrophone, false);
    // Counted after the scene has started, so that only calls made by the press and the release
    // would show up.
    const size_t calls = host->calls().size();
    mgr()->StartRecoding();
    runFor(0.2);
    EXPECT_TRUE(sawText("请在设置中打开麦克风权限"));
    mgr()->EndRecoding();
    EXPECT_EQ(host->calls().size(), calls) << "no recorder call either way";
    EXPECT_TRUE(turnsStarted.empty());
    EXPECT_FALSE(host->recording());
}

TEST_F(RecorderTest, WithoutTheRecorderPlugInPressAndReleaseOnlyLog) {
    startMainScene();
    acceptTurns();
    // Removes the plug-in before any recording was made. No path has been stored, so the release
    // has nothing to send, unlike a failed press that follows a good recording.
    mgr()->m_Android.reset();
    mgr()->StartRecoding();
    EXPECT_TRUE(logged("AndroidMcroPhoneMgr>>>StartRecoding>>>failed,caused by "));
    EXPECT_FALSE(mgr()->fileNameTem.has_value());
    mgr()->EndRecoding();
    EXPECT_TRUE(logged("AndroidMcroPhoneMgr>>>EndRecoding>>>stopRecording failed"));
    EXPECT_TRUE(turnsStarted.empty()) << "nothing was ever recorded";
    EXPECT_FALSE(host->recording());
}

TEST_F(RecorderTest, WhenNoTurnCanStartTheFailureIsLogged) {
    startMainScene();
    // With no handler set, the release logs the failure instead of calling it.
    mgr()->recordedTurn = nullptr;
    mgr()->StartRecoding();
    runFor(0.5);
    mgr()->EndRecoding();
    EXPECT_TRUE(logged("读取安卓音频失败"));
    // A handler that throws must end in the same log line, with the exception kept inside
    // EndRecoding(). The log is cleared next, or the message from the first half would satisfy the
    // check.
    mgr()->recordedTurn = [](const std::string&, std::function<void()>) -> bool { throw std::runtime_error("boom"); };
    logs->clear();
    mgr()->StartRecoding();
    mgr()->EndRecoding();
    EXPECT_TRUE(logged("读取安卓音频失败"));
}

TEST_F(RecorderTest, TheHostMeasuresAudioTheAppFetchedOrWrote) {
    startMainScene();
    // A clip fetched from the service: its address answers with the clip's whole seconds.
    const std::string url = server->baseUrl() + "/stories/moon.mp3";
    auto req = eng->http().send(engine::HttpRequest::get(url));
    ASSERT_TRUE(runUntil([&] { return req->isDone(); }));
    ASSERT_TRUE(req->succeeded()) << req->error();
    engine::Mp3Decoder::Result mp3;
    std::string error;
    ASSERT_TRUE(engine::Mp3Decoder::decode(req->bytes(), mp3, error)) << error;
    // A clip shorter than a second would measure 0, the same as the answer for a failure, so the
    // comparison below would prove nothing.
    ASSERT_GT(mp3.length(), 1.0);
    EXPECT_EQ(mgr()->getAudioDuration(url), int(mp3.length()));

    // A reply that is not audio, an address never fetched.
    const std::string notAudio = server->baseUrl() + "/api.php/Index/version";
    auto v = eng->http().send(engine::HttpRequest::get(notAudio));
    ASSERT_TRUE(runUntil([&] { return v->isDone(); }));
    EXPECT_EQ(mgr()->getAudioDuration(notAudio), 0);
    // The address was never requested in this test, so there is no fetched clip to measure and the
    // answer is 0.
    EXPECT_EQ(mgr()->getAudioDuration(server->baseUrl() + "/stories/seed.mp3"), 0);

    // A clip the app wrote into its data directory (an MP3 of the cache), and one outside it.
    const std::string tone = readFile(std::string(PIBO_SOURCE_DIR) + "/tests/engine/data/tone-1.25s-44100-stereo.mp3");
    // The same bytes are written twice, so the location alone makes the difference: 1 inside the
    // data directory, 0 outside it.
    dir.write("data/bd_cached.mp3", tone);
    dir.write("elsewhere.mp3", tone);
    EXPECT_EQ(mgr()->getAudioDuration(dir.file("data/bd_cached.mp3")), 1);
    EXPECT_EQ(mgr()->getAudioDuration(dir.file("elsewhere.mp3")), 0);

    // Without the recorder plug-in the answer is 0.
    mgr()->m_Android.reset();
    logs->clear();
    EXPECT_EQ(mgr()->getAudioDuration(url), 0);
    EXPECT_TRUE(logged("AndroidMcroPhoneMgr>>>getAudioDuration failed"));
}

}  // namespace
