/*
 * Exercises the bridge between engine code and a platform host in both directions. Calls go out
 * through an installed HostInterface, whose failures must come back as HostError, and text
 * messages come in through post, which queues them until drain hands them to a handler. FakeHost
 * answers a few known names and throws for most others, so it serves the success and the failure
 * test alike. Outgoing calls need install first; the message queue works without a host.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "engine/host/HostBridge.h"
#include "engine/json/Json.h"

using namespace engine;

namespace {

// A small host: an activity published as a static field and a recorder plug-in.
class FakeHost : public HostInterface {
public:
    std::vector<std::string> calls;
    HostValue getStaticField(const std::string& cls, const std::string& field) override {
        calls.push_back(cls + "." + field);
        // The returned object carries its own class name, "Activity", not the class that was
        // asked. Later calls on it are therefore reported under "Activity", which the first test
        // checks.
        if (cls == "com.unity3d.player.UnityPlayer" && field == "currentActivity") return HostObject{1, "Activity"};
        throw HostError("no field " + field);
    }
    HostValue construct(const std::string& cls, const HostArgs&) override {
        calls.push_back("new " + cls);
        return HostObject{2, cls};
    }
    HostValue callStatic(const std::string& cls, const std::string& method, const HostArgs& args) override {
        calls.push_back(cls + "." + method);
        if (method == "getInstance") return HostObject{3, cls};
        // Joins the first and third arguments and leaves out the second, so a lost or reordered
        // argument changes the result.
        if (method == "getUid") return args.at(0).asString() + "-" + args.at(2).asString();
        throw std::runtime_error("NoSuchMethodError");  // not a HostError: the bridge converts it
    }
    HostValue call(const HostObject& o, const std::string& method, const HostArgs& args) override {
        calls.push_back(o.className + "#" + method);
        if (method == "jumpMain") return HostValue();
        if (method == "getAudioDuration") return 12;
        if (method == "startRecording") return "/data/rec.amr";
        if (method == "setTtsStatus") return args.at(0).asBool();
        // An int is not a std::exception, so the bridge needs a catch-all handler to turn this
        // into a HostError.
        throw 42;  // anything at all
    }
    HostValue getField(const HostObject&, const std::string& field) override {
        if (field == "versionName") return "1.0.3";
        throw HostError("no field " + field);
    }
};

}  // namespace

TEST(HostBridge, CallsReachTheInstalledHost) {
    HostBridge bridge;
    auto host = std::make_shared<FakeHost>();
    bridge.install(host);
    std::vector<HostCall> observed;
    bridge.onCall = [&](const HostCall& c) { observed.push_back(c); };

    HostValue activity = bridge.getStaticField("com.unity3d.player.UnityPlayer", "currentActivity");
    ASSERT_TRUE(activity.isObject());
    EXPECT_TRUE(bridge.call(activity, "jumpMain", {2}).isNone());
    EXPECT_EQ(bridge.getField(activity, "versionName").asString(), "1.0.3");

    auto rec = bridge.callStatic("com.kelvo.testmcro.CientBaiDuVoiceMainActivity", "getInstance");
    EXPECT_EQ(bridge.call(rec, "startRecording").asString(), "/data/rec.amr");
    EXPECT_EQ(bridge.call(rec, "getAudioDuration", {"/data/rec.amr"}).asInt(), 12);
    EXPECT_TRUE(bridge.call(rec, "setTtsStatus", {true}).asBool());
    bridge.construct("com.kelvo.test.atu.uid_create");
    EXPECT_EQ(
        bridge.callStatic("com.kelvo.test.atu.uid_create", "getUid", {"key", "secret", "0123456789abcdef"}).asString(),
        "key-0123456789abcdef");

    // The nine calls in order: 0 the activity field, 1 jumpMain, 2 versionName, 3 getInstance, 4
    // startRecording, 5 getAudioDuration, 6 setTtsStatus, 7 the construction, 8 getUid. Adding a
    // call above shifts the indexes below.
    ASSERT_EQ(observed.size(), 9u);
    EXPECT_EQ(observed[1].kind, HostCall::Kind::Call);
    EXPECT_EQ(observed[1].className, "Activity");
    EXPECT_EQ(observed[1].member, "jumpMain");
    EXPECT_EQ(observed[1].args, (HostArgs{2}));
    EXPECT_EQ(observed[6].args[0].toJson(), Json(true));
    EXPECT_EQ(observed[8].kind, HostCall::Kind::CallStatic);
    EXPECT_EQ(activity.toJson().dump(), R"({"object":1,"class":"Activity"})");
}

TEST(HostBridge, EveryFailureArrivesAsHostError) {
    HostBridge bridge;
    // No host installed.
    EXPECT_THROW(bridge.getStaticField("com.unity3d.player.UnityPlayer", "currentActivity"), HostError);

    bridge.install(std::make_shared<FakeHost>());
    auto activity = bridge.getStaticField("com.unity3d.player.UnityPlayer", "currentActivity");
    EXPECT_THROW(bridge.getStaticField("X", "y"), HostError);                       // the host's own HostError
    EXPECT_THROW(bridge.callStatic("X", "reload"), HostError);                      // another exception type
    EXPECT_THROW(bridge.call(activity, "installApk", {"/Pibo.apk"}), HostError);    // not even an exception
    EXPECT_THROW(bridge.call(HostValue(), "jumpLogin"), HostError);                 // no object to call on
    // The call itself succeeds with the integer 12; it is asString on that result that throws.
    EXPECT_THROW(bridge.call(activity, "getAudioDuration").asString(), HostError);  // result of another kind
    try {
        bridge.callStatic("com.iflytek.XFYunTtsManager", "start_tts", {"hi"});
        // Without this the test would pass silently if the bridge threw nothing.
        FAIL();
    } catch (const HostError& e) {
        // The host's own text is just "NoSuchMethodError", so the method name must have been added
        // by the bridge.
        EXPECT_NE(std::string(e.what()).find("start_tts"), std::string::npos);
    }
    // The activity handle outlives the host as a plain value, but a call on it must fail, even to
    // jumpMain, which the fake host answered while installed.
    bridge.uninstall();
    EXPECT_FALSE(bridge.hasHost());
    EXPECT_THROW(bridge.call(activity, "jumpMain", {0}), HostError);
}

TEST(HostBridge, MessagesFromAnyThreadArriveInOrderOnDrain) {
    HostBridge bridge;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&bridge, t] {
            for (int i = 0; i < 100; ++i)
                bridge.post("BaiduWakeUp", "RecognResultTem", std::to_string(t) + ":" + std::to_string(i));
        });
    // Joining first makes the count final: 4 threads times 100 messages.
    for (auto& th : threads) th.join();
    EXPECT_EQ(bridge.pending(), 400u);

    // Maps a thread's number to its last sequence number; payload "2:57" is thread "2", number 57.
    // The count check matters because indexing a missing key yields 0, which would make the first
    // expected number 1. How the threads interleave is left open.
    std::map<std::string, int> lastSeen;
    size_t n = bridge.drain([&](const HostMessage& m) {
        auto colon = m.payload.find(':');
        std::string thread = m.payload.substr(0, colon);
        int seq = std::stoi(m.payload.substr(colon + 1));
        // Each thread's messages keep the order in which it posted them.
        EXPECT_EQ(seq, lastSeen.count(thread) ? lastSeen[thread] + 1 : 0);
        lastSeen[thread] = seq;
    });
    EXPECT_EQ(n, 400u);
    EXPECT_EQ(bridge.pending(), 0u);
}

// A host that still posts while it is torn down (its plug-in threads finishing a job).
class PostingOnTeardownHost : public engine::HostInterface {
public:
    PostingOnTeardownHost(engine::HostBridge& bridge, size_t& queued) : bridge_(bridge), queued_(queued) {}
    // Runs while the bridge is being destroyed, so the bridge must release its host before its
    // queue and lock go. The result is written to a variable of the test, since this object is
    // gone when it is checked.
    ~PostingOnTeardownHost() override {
        bridge_.post("ReceiveAndroidSetting", "XFYunMsg", "late");
        queued_ = bridge_.pending();
    }
    engine::HostValue getStaticField(const std::string&, const std::string&) override { return {}; }
    engine::HostValue construct(const std::string&, const engine::HostArgs&) override { return {}; }
    engine::HostValue callStatic(const std::string&, const std::string&, const engine::HostArgs&) override {
        return {};
    }
    engine::HostValue call(const engine::HostObject&, const std::string&, const engine::HostArgs&) override {
        return {};
    }
    engine::HostValue getField(const engine::HostObject&, const std::string&) override { return {}; }

private:
    engine::HostBridge& bridge_;
    size_t& queued_;
};

TEST(HostBridge, AHostThatPostsWhileTornDownFindsTheQueueStillThere) {
    size_t queued = 0;
    auto bridge = std::make_unique<engine::HostBridge>();
    // The test keeps no pointer to the host, so destroying the bridge destroys the host too.
    bridge->install(std::make_shared<PostingOnTeardownHost>(*bridge, queued));
    bridge.reset();  // the host goes first, while the queue is still there
    EXPECT_EQ(queued, 1u);
}

TEST(HostBridge, DrainDeliversOnlyWhatWasQueuedAndKeepsTheRestOnFailure) {
    HostBridge bridge;
    bridge.post("ReceiveAndroidSetting", "HostMethod", "token-1");
    bridge.post("ReceiveAndroidSetting", "UpdateXgdk", "1");
    bridge.post("BaiduWakeUp", "GetAsrStatus", "1");

    std::vector<std::string> got;
    auto handler = [&](const HostMessage& m) {
        got.push_back(m.method + "(" + m.payload + ")");
        // A message posted while draining waits for the next drain.
        if (m.method == "HostMethod") bridge.post("BaiduWakeUp", "GetAsrStatus", "2");
        if (m.method == "UpdateXgdk") throw std::runtime_error("receiver failed");
    };
    // The handler's exception leaves drain with its type unchanged. The message that failed counts
    // as delivered and is not retried, so two remain: the third one posted and the one added by
    // the handler.
    EXPECT_THROW(bridge.drain(handler), std::runtime_error);
    EXPECT_EQ(got, (std::vector<std::string>{"HostMethod(token-1)", "UpdateXgdk(1)"}));
    // The message after the failing one is not lost and keeps its place.
    EXPECT_EQ(bridge.pending(), 2u);
    got.clear();
    EXPECT_EQ(bridge.drain(handler), 2u);
    EXPECT_EQ(got, (std::vector<std::string>{"GetAsrStatus(1)", "GetAsrStatus(2)"}));
    EXPECT_EQ(bridge.drain(handler), 0u);
}
