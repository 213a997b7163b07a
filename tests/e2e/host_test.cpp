// The desktop host as the app reaches it through the host bridge.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/audio/WavCodec.h"
#include "engine/device/Microphone.h"
#include "engine/host/HostBridge.h"
#include "engine/json/Json.h"
#include "engine/log/SecretMasker.h"
#include "host/DesktopHost.h"
#include "host/SparkClient.h"
#include "host/WavFile.h"
#include "support/Scratch.h"

using engine::HostArgs;
using engine::HostError;
using engine::HostMessage;
using engine::HostValue;
using pibo::host::DesktopHost;

namespace {

// Calls the desktop host by class and method name over the bridge, and checks return values,
// HostError for refused calls, the host's record of calls and the messages it queues for the app.
// The main fixture installs one host and gives it a clock backed by a plain number, so a recording
// lasts as long as the test says. Queued messages show up only when the bridge is drained.
// Background work is awaited by polling busy(), and finished speech is handed over only by pump().
// The later tests use a shell script as the browser and a local HTTP server as the chat service.
class DesktopHostTest : public ::testing::Test {
protected:
    DesktopHostTest() {
        DesktopHost::Settings s;
        s.versionName = "2.3.4";
        s.dataDir = dir.file("data");
        // The lambda captures the fixture and reads `now` at every call, so a test moves the
        // host's time just by assigning to the member.
        host = std::make_shared<DesktopHost>(bridge, s, [this] { return now; });
        bridge.install(host);
    }

    HostValue instance(const char* cls) { return bridge.callStatic(cls, "getInstance"); }
    HostValue activity() { return bridge.getStaticField(DesktopHost::kPlayerClass, "currentActivity"); }
    // Draining empties the queue, so each call returns only what was queued since the one before.
    std::vector<HostMessage> delivered() {
        std::vector<HostMessage> out;
        bridge.drain([&](const HostMessage& m) { out.push_back(m); });
        return out;
    }

    // Members are destroyed in reverse order, so the scratch directory is the last to go, after
    // the fixture has let go of the host that keeps files in it.
    Scratch dir;
    engine::HostBridge bridge;
    std::shared_ptr<DesktopHost> host;
    // In seconds: moving it from 10 to 12.7 during a recording makes a WAV of 2.7 s.
    double now = 0;
};

TEST_F(DesktopHostTest, ActivityAndPackageManagerGiveTheConfiguredVersion) {
    HostValue act = activity();
    ASSERT_TRUE(act.isObject());
    EXPECT_EQ(act, activity()) << "the activity is one object";
    HostValue pm = bridge.call(act, "getPackageManager");
    HostValue name = bridge.call(act, "getPackageName");
    HostValue info = bridge.call(pm, "getPackageInfo", {name, 0});
    EXPECT_EQ(bridge.getField(info, "versionName").asString(), "2.3.4");

    // Only the host's own package name is answered; a well-formed query for another package
    // throws.
    EXPECT_THROW(bridge.call(pm, "getPackageInfo", {"com.other.app", 0}), HostError);
    // The name is valid here but the second argument is missing, so the argument list alone causes
    // the refusal.
    EXPECT_THROW(bridge.call(pm, "getPackageInfo", {name}), HostError) << "wrong signature";
}

TEST_F(DesktopHostTest, HostScreensAndServicesAreRecordedAndNeverRunAFile) {
    HostValue act = activity();
    // A package that would leave a mark if anything ran it.
    const std::string marker = dir.file("ran");
    const std::string apk = dir.write("Pibo.apk", "#!/bin/sh\ntouch " + marker + "\n");
    // Without the execute permission a direct attempt to run the file would fail and leave no
    // marker, and the check below would pass for the wrong reason.
    std::filesystem::permissions(apk, std::filesystem::perms::owner_all);
    bridge.call(act, "jumpMain", {2});
    bridge.call(act, "jumpLogin");
    bridge.call(act, "installApk", {apk});
    // Neither the screen jumps nor the install may raise the reload flag; only `reload` does, and
    // taking the flag clears it.
    EXPECT_FALSE(host->takeReloadRequest());
    bridge.call(act, "reload");
    EXPECT_TRUE(host->takeReloadRequest());
    EXPECT_FALSE(host->takeReloadRequest()) << "one restart per request";
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_THROW(bridge.call(act, "jumpMain", {9}), HostError) << "the host has five screens";

    std::vector<std::string> seen;
    // A trailing "!" marks a call that was recorded with an error, so one list checks order, names
    // and outcome together.
    for (auto& c : host->calls()) seen.push_back(c.method + (c.error.empty() ? "" : "!"));
    // Reading the activity field counts as a call and comes first. The takeReloadRequest() calls
    // go straight to the host, not over the bridge, and leave no entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"currentActivity", "jumpMain", "jumpLogin", "installApk", "reload",
                                              "jumpMain!"}));
    // Index 3 is `installApk` in the list above.
    EXPECT_EQ(host->calls()[3].args, (HostArgs{apk}));
}

TEST_F(DesktopHostTest, InstallApkRecordsThePackageAsItLayAtTheCall) {
    HostValue act = activity();
    // 13 bytes in the first line and 10 in the second, newlines included, give the size of 23
    // expected below.
    const std::string apk = dir.write("Pibo.apk", "PIBO-PACKAGE\nversion=2\n");
    bridge.call(act, "installApk", {apk});
    // The new content is 18 bytes long, so a size read later than the call would not be 23.
    dir.write("Pibo.apk", "changed afterwards");
    EXPECT_THROW(bridge.call(act, "installApk", {dir.file("missing.apk")}), HostError);
    // The failed install of the missing file adds no package, although the call itself is recorded
    // with its error.
    ASSERT_EQ(host->installedPackages().size(), 1u);
    const auto& p = host->installedPackages()[0];
    EXPECT_EQ(p.path, apk);
    EXPECT_EQ(p.size, 23u);
    // A SHA-256 digest has 32 bytes, which makes 64 hex digits.
    EXPECT_EQ(p.sha256.size(), 64u);
    EXPECT_FALSE(host->calls().back().error.empty()) << "a missing package is an installer error";
}

TEST_F(DesktopHostTest, PluginsAnswerTheirCallsAndRefuseOthers) {
    HostValue act = activity();
    struct Case {
        const char* cls;
        const char* method;
        HostArgs args;
    };
    // The rows run in order on one host, and the order matters: `startChat` needs `initSDK` before
    // it, and `start_tts` needs `init`.
    const std::vector<Case> calls = {
        {DesktopHost::kSpeechClass, "InitWakeUp", {act}},
        {DesktopHost::kSpeechClass, "StartWakeUp", {}},
        {DesktopHost::kSpeechClass, "StopWakeUp", {}},
        {DesktopHost::kSpeechClass, "ReleaseWakeUp", {}},
        {DesktopHost::kSpeechClass, "InitRecogn", {act}},
        {DesktopHost::kSpeechClass, "StartRecogn", {}},
        {DesktopHost::kSpeechClass, "StopRecogn", {}},
        {DesktopHost::kSpeechClass, "ReleaseRecogn", {}},
        {DesktopHost::kRecorderClass, "InitMroTest", {act}},
        {DesktopHost::kRecorderClass, "playAmr", {"http://x/a.amr"}},
        {DesktopHost::kSparkClass, "initSDK", {act}},
        {DesktopHost::kSparkClass, "startChat", {"你好"}},
        {DesktopHost::kSparkClass, "setTtsStatus", {true}},
        {DesktopHost::kSparkClass, "unInitSDK", {}},
        {DesktopHost::kTtsClass, "init", {act}},
        {DesktopHost::kTtsClass, "start_tts", {"你好"}},
    };
    for (const auto& c : calls) {
        HostValue inst = instance(c.cls);
        // Asking twice must give equal handles, since the app may fetch the instance anew for each
        // call.
        EXPECT_EQ(inst, instance(c.cls)) << c.cls << " has one instance";
        EXPECT_NO_THROW(bridge.call(inst, c.method, c.args)) << c.cls << "." << c.method;
        // The plug-in call is made after both getInstance() lookups, so the last record has to be
        // this one.
        EXPECT_EQ(host->calls().back().className, c.cls);
        EXPECT_EQ(host->calls().back().method, c.method);
        EXPECT_TRUE(host->calls().back().error.empty());
    }
    // The method exists but takes no arguments, so the extra one makes the signature wrong.
    EXPECT_THROW(bridge.call(instance(DesktopHost::kSpeechClass), "StartRecogn", {1}), HostError);
    EXPECT_THROW(bridge.call(instance(DesktopHost::kSparkClass), "startChat", {}), HostError);
    EXPECT_THROW(bridge.call(instance(DesktopHost::kTtsClass), "speak", {"x"}), HostError);
    EXPECT_THROW(bridge.callStatic("com.example.Missing", "getInstance"), HostError);
    // The class name is right, but the host never gave out an object with id 999, so a handle made
    // up by the caller is refused.
    EXPECT_THROW(bridge.call(engine::HostObject{999, DesktopHost::kTtsClass}, "init", {act}), HostError);
    EXPECT_FALSE(host->calls().back().error.empty()) << "failed calls are recorded too";
}

TEST_F(DesktopHostTest, UidIsStablePerDeviceAndItsCredentialsAreNotRecorded) {
    HostValue maker = bridge.construct(DesktopHost::kUidClass);
    ASSERT_TRUE(maker.isObject());
    // Both credentials stay the same, so only the device string can change the result.
    auto uid = [&](const char* device) {
        return bridge.callStatic(DesktopHost::kUidClass, "getUid", {"the-api-key", "the-secret", device}).asString();
    };
    const std::string a = uid("0123456789abcdef");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, uid("0123456789abcdef"));
    EXPECT_NE(a, uid("fedcba9876543210"));
    // The constructed object and the static call must agree on the id for the same device.
    EXPECT_EQ(bridge.call(maker, "getUid", {"the-api-key", "the-secret", "0123456789abcdef"}).asString(), a);
    // Covers the static calls and the one on the object, as both pass the key and the secret.
    for (auto& c : host->calls())
        for (auto& arg : c.args) {
            EXPECT_NE(arg, HostValue("the-api-key"));
            EXPECT_NE(arg, HostValue("the-secret"));
        }
}

TEST_F(DesktopHostTest, TypedSpeechReachesOnlyARunningRecogniser) {
    HostValue speech = instance(DesktopHost::kSpeechClass);
    // Without a started recogniser or recording the text is dropped, and nothing is queued for the
    // app.
    EXPECT_EQ(host->speak("你好"), DesktopHost::Heard::NotListening);
    EXPECT_TRUE(delivered().empty());

    bridge.call(speech, "StartRecogn");
    EXPECT_EQ(host->speak("讲个故事"), DesktopHost::Heard::Recognised);
    auto got = delivered();
    // One utterance makes four messages in a fixed order: status 1, the interim result, the final
    // result, status 2.
    ASSERT_EQ(got.size(), 4u);
    for (auto& m : got) EXPECT_EQ(m.receiver, "BaiduWakeUp");
    EXPECT_EQ(got[0].method, "GetAsrStatus");
    EXPECT_EQ(got[0].payload, "1");
    EXPECT_EQ(got[1].method, "RecognResultTem");
    // Comparing parsed JSON keeps key order and spacing out of the test.
    EXPECT_EQ(engine::Json::parse(got[1].payload), engine::Json::parse(R"({"results_recognition":["讲个故事"]})"));
    EXPECT_EQ(got[2].method, "RecognResult");
    auto final = engine::Json::parse(got[2].payload);
    EXPECT_EQ(final["best_result"], "讲个故事");
    EXPECT_EQ(final["results_recognition"], engine::Json::array({"讲个故事"}));
    EXPECT_EQ(got[3].method, "GetAsrStatus");
    EXPECT_EQ(got[3].payload, "2");

    // Recognising an utterance ends the session, so the app has to call `StartRecogn` again before
    // the next one.
    EXPECT_EQ(host->speak("again"), DesktopHost::Heard::NotListening) << "one utterance per start";
    bridge.call(speech, "StartRecogn");
    bridge.call(speech, "StopRecogn");
    EXPECT_EQ(host->speak("again"), DesktopHost::Heard::NotListening);

    // Bytes that are not UTF-8 still make well-formed messages.
    bridge.call(speech, "StartRecogn");
    // The bytes FF and FE never occur in UTF-8, so copying them unchanged into a payload would
    // give invalid JSON.
    EXPECT_EQ(host->speak("\xff\xfe ok"), DesktopHost::Heard::Recognised);
    for (auto& m : delivered()) {
        // Status payloads are bare numbers such as "1", so only the result messages are checked
        // here.
        if (m.method == "GetAsrStatus") continue;
        // With exceptions turned off, parse() returns a discarded value for bad JSON, so a failure
        // names the message instead of ending the test.
        EXPECT_FALSE(engine::Json::parse(m.payload, nullptr, false).is_discarded()) << m.method;
    }
}

TEST_F(DesktopHostTest, RecorderWritesAWavOfTheRecordedLengthCarryingWhatWasSaid) {
    HostValue rec = instance(DesktopHost::kRecorderClass);
    now = 10;
    const std::string path = bridge.call(rec, "startRecording").asString();
    // The file lies directly in the data directory, which is why it can be read back below by its
    // file name alone.
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(dir.file("data")));
    // While a recording runs, typed speech goes into the recording and not to the recogniser.
    EXPECT_EQ(host->speak("我想听故事"), DesktopHost::Heard::Recorded);
    now = 12.7;
    bridge.call(rec, "stopRecording");
    // The first stop ended the recording, so a second one is an error and not a silent no-op.
    EXPECT_THROW(bridge.call(rec, "stopRecording"), HostError) << "not recording any more";

    auto d = pibo::host::WavFile::duration(path);
    ASSERT_TRUE(d.has_value());
    EXPECT_NEAR(*d, 2.7, 1e-3);
    // Whole seconds, cut and not rounded: 2.7 gives 2.
    EXPECT_EQ(bridge.call(rec, "getAudioDuration", {path}).asInt(), 2);
    const std::string bytes = dir.read("data/" + std::filesystem::path(path).filename().string());
    // ICMT is the comment entry of a RIFF file's INFO list; the spoken text is stored in the file
    // as plain UTF-8 bytes.
    EXPECT_NE(bytes.find("ICMT"), std::string::npos);
    EXPECT_NE(bytes.find("我想听故事"), std::string::npos);

    // The call takes no path: it deletes the file of the recording just made.
    bridge.call(rec, "deleteAudioFile");
    EXPECT_FALSE(std::filesystem::exists(path));
    // A file that no longer exists measures 0 and does not throw.
    EXPECT_EQ(bridge.call(rec, "getAudioDuration", {path}).asInt(), 0);
}

TEST_F(DesktopHostTest, AudioDurationReadsOnlyFilesOfTheDataDirectory) {
    // A long WAV outside the data directory, and one inside.
    const std::string outside = dir.file("outside.wav");
    // At 5 s long, this file would answer 5 if the host ever read it, so the zeros below mean it
    // was refused and not just short.
    ASSERT_TRUE(pibo::host::WavFile::write(outside, 5, ""));
    // The fixture only names the data directory, so it has to be created before a file can be
    // written there.
    std::filesystem::create_directories(dir.file("data"));
    const std::string inside = dir.file("data/clip.wav");
    ASSERT_TRUE(pibo::host::WavFile::write(inside, 3.5, ""));
    HostValue rec = instance(DesktopHost::kRecorderClass);
    auto duration = [&](const std::string& p) { return bridge.call(rec, "getAudioDuration", {p}).asInt(); };
    EXPECT_EQ(duration(inside), 3);
    EXPECT_EQ(duration("file://" + inside), 3);  // the cache's Android-style address
    EXPECT_EQ(duration("file://" + outside), 0);
    // The path starts with the data directory but `..` leads out of it, so comparing prefixes of
    // the raw text would not be enough.
    EXPECT_EQ(duration(dir.file("data/../outside.wav")), 0);
    EXPECT_EQ(duration(outside), 0);
    // An address whose audio was never handed to the host has no known length and gives 0.
    EXPECT_EQ(duration("http://127.0.0.1:1/clip.mp3"), 0);
    // The RIFF and WAVE marks are there but no valid chunks follow, so the content decides and not
    // the file name or the first bytes.
    EXPECT_EQ(duration(dir.write("data/not-audio.wav", "RIFF1234WAVEjunk")), 0);
}

TEST_F(DesktopHostTest, TokenGoesToTheReceiverAndIsMaskedFromThenOn) {
    host->sendToken("tok-4f9a7c2e1b");
    auto got = delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].receiver, "ReceiveAndroidSetting");
    EXPECT_EQ(got[0].method, "HostMethod");
    EXPECT_EQ(got[0].payload, "tok-4f9a7c2e1b");
    // Sending the token is what registers it with the shared masker; the test never adds it
    // itself.
    EXPECT_EQ(engine::SecretMasker::shared().mask("token tok-4f9a7c2e1b here").find("tok-4f9a7c2e1b"),
              std::string::npos);
    host->sendToken("");
    EXPECT_TRUE(delivered().empty()) << "an empty token is not sent";
}

}  // namespace

namespace {

TEST_F(DesktopHostTest, RecorderRecordsWhatTheMicrophoneHears) {
    engine::Microphone mic;
    host->setMicrophone(&mic);
    // 8000 samples at 8000 Hz are one second of sound, half as long as the recording below.
    mic.hear(std::vector<float>(8000, -0.5f), 8000);
    HostValue rec = instance(DesktopHost::kRecorderClass);
    now = 1;
    const std::string path = bridge.call(rec, "startRecording").asString();
    now = 3;
    bridge.call(rec, "stopRecording");
    engine::WavCodec::Result wav;
    std::string error;
    ASSERT_TRUE(
        engine::WavCodec::decode(dir.read("data/" + std::filesystem::path(path).filename().string()), wav, error))
        << error;
    // Two seconds on the clock at 8000 Hz make 16000 frames: the clock sets the length, not the
    // amount of sound heard.
    ASSERT_EQ(wav.frames(), 16000u);
    EXPECT_NEAR(wav.samples[0], -0.5f, 1e-3);
    EXPECT_NEAR(wav.samples[7999], -0.5f, 1e-3);
    // The microphone's second of sound ends at sample 7999; from there the recording is filled up
    // with silence.
    EXPECT_FLOAT_EQ(wav.samples[8000], 0.0f);
}

TEST_F(DesktopHostTest, SparkAndSynthesisPlugInsNeedTheirInitFirst) {
    HostValue spark = instance(DesktopHost::kSparkClass);
    HostValue tts = instance(DesktopHost::kTtsClass);
    // Fetching the instance is not enough: the plug-in refuses to work until its init call has
    // been made.
    EXPECT_THROW(bridge.call(spark, "startChat", {"你好"}), HostError);
    EXPECT_THROW(bridge.call(tts, "start_tts", {"你好"}), HostError);
    bridge.call(spark, "initSDK", {activity()});
    // Releasing takes the plug-in back to its state before init, so the next chat is refused like
    // the first.
    bridge.call(spark, "unInitSDK");
    EXPECT_THROW(bridge.call(spark, "startChat", {"你好"}), HostError) << "released again";
    EXPECT_THROW(bridge.call(spark, "startChat", {1}), HostError) << "wrong signature";
}

TEST_F(DesktopHostTest, SparkWithoutAReachableServiceAnswersWithAnEmptyMessage) {
    // No service configured, then one that refuses connections: the app's waiting view must close.
    for (const std::string& url : {std::string(), std::string("http://127.0.0.1:1/spark/chat")}) {
        DesktopHost::Settings s;
        s.dataDir = dir.file("data");
        s.sparkUrl = url;
        // The service address is fixed when a host is built, so each round needs its own bridge
        // and host.
        engine::HostBridge b;
        auto h = std::make_shared<DesktopHost>(b, s, [] { return 0.0; });
        b.install(h);
        HostValue spark = b.callStatic(DesktopHost::kSparkClass, "getInstance");
        b.call(spark, "initSDK", {b.getStaticField(DesktopHost::kPlayerClass, "currentActivity")});
        b.call(spark, "startChat", {"你好"});
        // Waits at most 500 times 10 ms, about five seconds, and stops early once no request is
        // pending.
        for (int i = 0; i < 500 && h->busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(h->busy(), 0);
        std::vector<HostMessage> got;
        b.drain([&](const HostMessage& m) { got.push_back(m); });
        // Exactly one message per chat: none would leave the app waiting, and a second would
        // answer a question nobody asked.
        ASSERT_EQ(got.size(), 1u) << url;
        EXPECT_EQ(got[0].receiver, "ReceiveAndroidSetting");
        EXPECT_EQ(got[0].method, "XFYunMsg");
        EXPECT_EQ(got[0].payload, "");
    }
}

TEST_F(DesktopHostTest, TheNativeVoiceSpeaksIntoAWavFileHandedOverOnTheMainThread) {
    std::vector<std::pair<std::string, std::string>> spoken;
    host->onSpeech = [&](const std::string& path, const std::string& text) { spoken.emplace_back(path, text); };
    HostValue tts = instance(DesktopHost::kTtsClass);
    bridge.call(tts, "init", {activity()});
    bridge.call(tts, "start_tts", {"你好，我是Pibo"});
    // Synthesis runs in the background; once busy() is 0 the file is finished but still waits
    // inside the host.
    for (int i = 0; i < 1000 && host->busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(spoken.empty()) << "only pump() hands it over";
    // The callback runs inside this call, on the caller's thread, so it can touch the test's local
    // vector without a lock.
    host->pump();
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].second, "你好，我是Pibo");
    EXPECT_EQ(std::filesystem::path(spoken[0].first).parent_path(), std::filesystem::path(dir.file("data")));
    engine::WavCodec::Result wav;
    std::string error;
    ASSERT_TRUE(engine::WavCodec::decode(dir.read("data/" + std::filesystem::path(spoken[0].first).filename().string()),
                                         wav, error))
        << error;
    EXPECT_GT(wav.length(), 0.5) << "speech, not an empty file";
    float peak = 0;
    for (float v : wav.samples) peak = std::max(peak, std::abs(v));
    // A file of the right length could still be silent; a peak above 0.05 shows that it holds
    // sound.
    EXPECT_GT(peak, 0.05f);
    // Written into the data directory, so the host measures it like any clip the app keeps.
    HostValue rec = instance(DesktopHost::kRecorderClass);
    // Both sides cut to whole seconds, so they agree whatever length the voice produces.
    EXPECT_EQ(bridge.call(rec, "getAudioDuration", {spoken[0].first}).asInt(), int(wav.length()));
}

TEST_F(DesktopHostTest, FetchedAudioIsMeasuredByItsAddress) {
    std::ifstream in(std::string(PIBO_SOURCE_DIR) + "/tests/engine/data/tone-1.25s-44100-stereo.mp3", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file would read as an empty string, and the checks below would then fail for an
    // unclear reason.
    ASSERT_FALSE(bytes.empty());
    HostValue rec = instance(DesktopHost::kRecorderClass);
    auto duration = [&](const std::string& u) { return bridge.call(rec, "getAudioDuration", {u}).asInt(); };
    // The bytes are passed in directly, so nothing has to listen on that address; the length is
    // later looked up by the same string.
    host->noteFetched("http://127.0.0.1:9/a.mp3", bytes);
    host->noteFetched("http://127.0.0.1:9/reply.json", "{\"code\":200}");
    host->noteFetched("http://127.0.0.1:9/long.wav",
                      engine::WavCodec::encodePcm16(std::vector<int16_t>(8000 * 7, 100), 1, 8000));
    // The clip's 1.25 s are cut to 1.
    EXPECT_EQ(duration("http://127.0.0.1:9/a.mp3"), 1);
    EXPECT_EQ(duration("http://127.0.0.1:9/long.wav"), 7);
    // Fetched content that is not audio is accepted but measures 0, the same as an address never
    // seen.
    EXPECT_EQ(duration("http://127.0.0.1:9/reply.json"), 0);
    EXPECT_EQ(duration("http://127.0.0.1:9/b.mp3"), 0);
    // A newer fetch of the same address replaces the old length; old addresses make room.
    host->noteFetched("http://127.0.0.1:9/a.mp3",
                      engine::WavCodec::encodePcm16(std::vector<int16_t>(8000 * 3, 100), 1, 8000));
    EXPECT_EQ(duration("http://127.0.0.1:9/a.mp3"), 3);
    // 64 newer addresses are enough to push out a.mp3, while the last one added, n63, keeps its
    // length.
    for (int i = 0; i < 64; ++i) host->noteFetched("http://127.0.0.1:9/n" + std::to_string(i) + ".mp3", bytes);
    EXPECT_EQ(duration("http://127.0.0.1:9/a.mp3"), 0) << "the oldest fetches are forgotten";
    EXPECT_EQ(duration("http://127.0.0.1:9/n63.mp3"), 1);
}

}  // namespace

namespace {

// A stand-in for the system's browser: it writes the arguments it was given, one per line.
class BrowserTest : public ::testing::Test {
protected:
    BrowserTest() {
        script = dir.file("browser.sh");
        // The stream is a temporary, so the script is closed and complete at the end of this
        // statement, before anything tries to run it.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << dir.file("args.txt") << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        DesktopHost::Settings s;
        s.dataDir = dir.file("data");
        s.browserCommand = script;
        // The host is not installed on the bridge, because these tests call its C++ methods
        // directly.
        host = std::make_shared<DesktopHost>(bridge, s, [] { return 0.0; });
    }
    // What the browser was given, once it has run.
    std::string argsSeen() {
        const std::string path = dir.file("args.txt");
        // The browser runs as a separate process, so its output is awaited for up to about five
        // seconds, pumping the host in each round.
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
            host->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    Scratch dir;
    std::string script;
    engine::HostBridge bridge;
    std::shared_ptr<DesktopHost> host;
};

TEST_F(BrowserTest, AWebAddressGoesToTheBrowserAsItsOneArgumentWithoutAShell) {
    // The address holds a command substitution, a semicolon, a pipe and backticks. A shell would
    // act on these, and the `touch` would create the file checked for below.
    const std::string url =
        "http://127.0.0.1:8080/minigames/climb/?a=1&b=$(touch${IFS}" + dir.file("pwned") + ");x|`id`";
    std::string error;
    ASSERT_TRUE(host->openInBrowser(url, error)) << error;
    // The script prints one line per argument, so a split address would show up as more lines, and
    // expanded text would differ.
    EXPECT_EQ(argsSeen(), url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned"))) << "nothing of the address was run";
    EXPECT_EQ(host->openedInBrowser(), std::vector<std::string>{url});
}

TEST_F(BrowserTest, OnlyHttpAndHttpsAddressesAreOpened) {
    // Covers other schemes, text that looks like an option, addresses without a host, a space, a
    // line break and the empty string.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "--help", "http://", "http:///x",
                            "ftp://example.com/", "http://a b/", "https://x/\nrm", ""}) {
        SCOPED_TRACE(url);
        std::string error;
        EXPECT_FALSE(host->openInBrowser(url, error));
        EXPECT_NE(error.find("only http and https"), std::string::npos) << error;
    }
    std::string error;
    // The scheme is matched without regard to case, and the address is passed on as typed, not
    // lowercased.
    EXPECT_TRUE(host->openInBrowser("HTTPS://127.0.0.1/q", error)) << error;
    EXPECT_EQ(argsSeen(), "HTTPS://127.0.0.1/q\n");
    // Only the accepted address is counted; the nine refused ones leave no entry.
    EXPECT_EQ(host->openedInBrowser().size(), 1u);
}

TEST(BrowserCommand, AMissingBrowserProgramIsAnErrorNotACrash) {
    engine::HostBridge bridge;
    DesktopHost::Settings s;
    s.browserCommand = "/nonexistent/pibo-browser";
    auto host = std::make_shared<DesktopHost>(bridge, s, [] { return 0.0; });
    std::string error;
    // The failed start is reported by this very call, not later through pump(), and the address is
    // not recorded as opened.
    EXPECT_FALSE(host->openInBrowser("http://127.0.0.1/", error));
    EXPECT_NE(error.find("cannot start /nonexistent/pibo-browser"), std::string::npos) << error;
    EXPECT_TRUE(host->openedInBrowser().empty());
}

// The Spark plug-in reads a chat answer: a reply past its cap or nested past the JSON bound is
// refused at once, a plain one still answers.
TEST(SparkClientTest, AHostileReplyIsRefusedAndAPlainOneAnswers) {
    httplib::Server srv;
    srv.Post("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"content":"你好"})", "application/json");
    });
    srv.Post("/big", [](const httplib::Request&, httplib::Response& res) {
        // The JSON around the text adds 14 bytes, so the reply is just past the cap. It is valid
        // JSON, so only its size can get it refused.
        res.set_content("{\"content\":\"" + std::string(pibo::host::SparkClient::kMaxReplyBytes, 'a') + "\"}",
                        "application/json");
    });
    srv.Post("/deep", [](const httplib::Request&, httplib::Response& res) {
        // 100000 open brackets are a small reply, yet a parser that recurses without a bound could
        // run out of stack on them.
        res.set_content(std::string(100000, '['), "application/json");
    });
    // The system picks a free port, and binding before the thread starts makes the number known
    // here.
    const int port = srv.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread t([&] { srv.listen_after_bind(); });
    for (int i = 0; i < 500 && !srv.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {{"/ok", true}, {"/big", false}, {"/deep", false}};
    for (const auto& c : cases) {
        std::string content, error;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(
            pibo::host::SparkClient::chat("http://127.0.0.1:" + std::to_string(port) + c.path, "hi", content, error),
            c.ok)
            << c.path << ": " << error;
        // A refusal has to come from the reply's content; one that came only after a long timeout
        // would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << c.path;
        if (c.ok) EXPECT_EQ(content, "你好");
    }
    // stop() makes the listening call return so that the thread can be joined. Destroying a thread
    // that was not joined would end the program.
    srv.stop();
    t.join();
}

}  // namespace
