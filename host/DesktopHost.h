#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host/HostBridge.h"
#include "engine/host/HostInterface.h"

namespace engine {
class Microphone;
}

namespace pibo::host {

class PluginWorker;

// The desktop stand-in for the Android host: the host activity, its package manager and the
// native plug-ins, answering the calls the app makes by class and method name. Every call is
// recorded. Host messages go into the app through the bridge's queue, as the Android host
// hands them to the main thread.
class DesktopHost : public engine::HostInterface {
public:
    static constexpr const char* kPlayerClass = "com.unity3d.player.UnityPlayer";
    static constexpr const char* kActivityClass = "com.unity3d.player.UnityPlayerActivity";
    static constexpr const char* kPackageManagerClass = "android.content.pm.PackageManager";
    static constexpr const char* kPackageInfoClass = "android.content.pm.PackageInfo";
    static constexpr const char* kSpeechClass = "com.DefaultCompany.PiboNew.CientBaiDuVoiceMainActivity";
    static constexpr const char* kRecorderClass = "com.kelvo.testmcro.CientBaiDuVoiceMainActivity";
    static constexpr const char* kSparkClass = "com.kelvo.xf_yun.XFYunMainActvity";
    static constexpr const char* kTtsClass = "com.iflytek.XFYunTtsManager";
    static constexpr const char* kUidClass = "com.kelvo.test.atu.uid_create";
    // A recording is cut at this length, like the hold-to-talk button's limit.
    static constexpr double kMaxRecordingSeconds = 60;

    struct Settings {
        std::string packageName = "com.kelvo.pibo";
        std::string versionName = "1";
        std::string dataDir;   // where recordings and the native voice's files go
        std::string sparkUrl;  // the Spark plug-in's chat service
        // The program that opens a web address in the system's browser (run without a shell,
        // the address as its one argument).
        std::string browserCommand = "xdg-open";
    };

    // One call as the host saw it. Credentials among the arguments are already masked.
    struct CallRecord {
        std::string kind;  // "static_field", "new", "static", "call", "field"
        std::string className;
        std::string method;
        engine::HostArgs args;
        engine::HostValue result;
        std::string error;  // empty when the call succeeded
    };

    enum class Heard { Recognised, Recorded, NotListening };

    DesktopHost(engine::HostBridge& bridge, Settings settings, std::function<double()> clock);
    ~DesktopHost() override;

    engine::HostValue getStaticField(const std::string& className, const std::string& field) override;
    engine::HostValue construct(const std::string& className, const engine::HostArgs& args) override;
    engine::HostValue callStatic(const std::string& className, const std::string& method,
                                 const engine::HostArgs& args) override;
    engine::HostValue call(const engine::HostObject& object, const std::string& method,
                           const engine::HostArgs& args) override;
    engine::HostValue getField(const engine::HostObject& object, const std::string& field) override;

    // --- what the player drives ---
    // The login token, as the host hands it over after start and after a login.
    void sendToken(const std::string& token);
    // The child says `text`: the running recogniser hears it (partial and final result, then
    // "ended"), or a running recording carries it. Otherwise nobody listens.
    Heard speak(const std::string& text);
    bool recognising() const { return recognising_; }
    bool recording() const { return recording_; }
    bool wakeWordListening() const { return wakeListening_; }
    // True once after the app asked the host to restart its activity.
    bool takeReloadRequest();
    // The activity restarted: recogniser and recorder are stopped.
    void activityRestarted();

    // The device microphone the recorder records from (silence without one).
    void setMicrophone(engine::Microphone* mic) { microphone_ = mic; }
    // A reply the app fetched: audio among them is what getAudioDuration measures by address.
    void noteFetched(const std::string& url, std::string_view bytes);
    // Main thread, once a frame: hands the native voice's finished speech to `onSpeech`.
    void pump();
    // The plug-ins' background work (a Spark chat, a synthesis) that has not finished yet.
    int busy() const;
    // Called on the main thread with each WAV file the native voice has spoken into.
    std::function<void(const std::string& path, const std::string& text)> onSpeech;

    // Opens an http or https address in the system's browser; false with `error` set when the
    // address is refused or the browser program cannot be started.
    bool openInBrowser(const std::string& url, std::string& error);
    const std::vector<std::string>& openedInBrowser() const { return opened_; }

    const std::string& lastRecording() const { return lastRecording_; }
    // A package the app handed to installApk, as it was on disk at that moment.
    struct InstalledPackage {
        std::string path;
        size_t size = 0;
        std::string sha256;
    };
    const std::vector<InstalledPackage>& installedPackages() const { return installed_; }
    const std::vector<CallRecord>& calls() const { return calls_; }
    // Called with every call after it ran (the event log records it).
    std::function<void(const CallRecord&)> onCall;

private:
    enum class Param { Str, Int, Bool, Obj };
    struct Method {
        std::vector<Param> params;
        std::function<engine::HostValue(const engine::HostArgs&)> run;
    };
    struct ClassDef {
        std::map<std::string, Method> statics;
        std::map<std::string, Method> methods;
        std::map<std::string, std::function<engine::HostValue()>> fields;
        bool constructible = false;
    };

    void defineClasses();
    void defineSpeech();
    void defineRecorder();
    void definePlugins();
    engine::HostObject newObject(const std::string& className);
    engine::HostObject singleton(const std::string& className);
    const ClassDef& classDef(const std::string& className) const;
    static void checkArgs(const std::string& what, const Method& m, const engine::HostArgs& args);
    template <class F>
    engine::HostValue recorded(const char* kind, const std::string& className, const std::string& method,
                               const engine::HostArgs& args, F&& fn);

    engine::HostValue startRecording();
    void stopRecording();
    int audioDuration(const std::string& path) const;
    void startChat(const std::string& text);
    void speakNatively(const std::string& text);
    void installApk(const std::string& path);
    // A line for the debug log from the worker, written on the main thread by pump().
    void note(std::string line);

    engine::HostBridge& bridge_;
    Settings settings_;
    std::function<double()> clock_;
    std::map<std::string, ClassDef> classes_;
    std::map<uint64_t, std::string> objects_;  // id -> class
    std::map<std::string, engine::HostObject> singletons_;
    uint64_t nextId_ = 1;
    std::vector<CallRecord> calls_;

    bool reloadRequested_ = false;
    bool recognising_ = false;
    bool wakeListening_ = false;
    bool recording_ = false;
    double recordingStarted_ = 0;
    std::string spoken_;  // what the child said into the running recording
    std::string lastRecording_;
    int recordings_ = 0;
    std::vector<InstalledPackage> installed_;
    std::vector<std::string> opened_;
    std::vector<int> browserPids_;  // started browser programs not yet reaped
    engine::Microphone* microphone_ = nullptr;

    // Audio the app fetched, by address (newest last, bounded).
    std::deque<std::pair<std::string, double>> fetched_;

    bool sparkReady_ = false;
    bool sparkTts_ = false;
    bool ttsReady_ = false;
    int speeches_ = 0;
    std::mutex spokenMutex_;
    std::deque<std::pair<std::string, std::string>> spokenFiles_;  // path, text
    std::deque<std::string> notes_;
    std::unique_ptr<PluginWorker> worker_;
};

}  // namespace pibo::host
