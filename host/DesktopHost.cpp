/*
 * Answers the app's calls to Android classes on a desktop. Classes, methods and fields are looked
 * up by name in tables of lambdas filled at construction, and each access runs through one wrapper
 * that keeps a record of it, failures included. Chat and speech synthesis run as jobs on a worker:
 * chat replies are posted to the bridge from there, while finished speech files and log notes wait
 * in mutex-guarded queues until pump() hands them out on the main thread. Simulated speech goes
 * either into the current recording or to the recogniser, depending on which the app has switched
 * on.
 */
#include "host/DesktopHost.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <openssl/evp.h>
#include <spawn.h>
#include <unistd.h>

#include <sys/wait.h>
#include <cstring>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Mp3Decoder.h"
#include "engine/audio/WavCodec.h"
#include "engine/device/Microphone.h"
#include "engine/host/HostError.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "host/NativeVoice.h"
#include "host/PluginWorker.h"
#include "host/SparkClient.h"
#include "host/WavFile.h"

namespace pibo::host {

using engine::HostArgs;
using engine::HostError;
using engine::HostObject;
using engine::HostValue;
namespace fs = std::filesystem;

namespace {

constexpr size_t kKeptCalls = 1000;
constexpr size_t kKeptFetches = 64;
// Longer replies are not audio clips the app times its waits by.
constexpr size_t kMaxMeasuredBytes = 16u << 20;

// The length of WAV or MP3 audio in seconds; negative when the bytes are neither.
double audioLength(std::string_view bytes) {
    // Callers tell the negative result from a real length: noteFetched drops such bytes and
    // audioDuration reports them as 0.
    if (engine::WavCodec::looksLikeWav(bytes)) return engine::WavCodec::length(bytes);
    if (!engine::Mp3Decoder::looksLikeMp3(bytes)) return -1;
    // The clip knows its length from the frame headers, without decoding the samples.
    auto clip = engine::AudioClip::fromMp3("measured", bytes);
    return clip ? clip->length() : -1;
}

std::string readFile(const std::string& path) {
    std::error_code ec;
    // The size is checked before reading so that an oversized file is never loaded; every failure
    // comes back as an empty string.
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxMeasuredBytes) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const HostValue kNone{};

std::string sha256Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // High half first: byte 0xAF becomes "af", and the 32-byte digest becomes 64 characters.
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 15]);
    }
    return out;
}

// True when `path` names something inside `dir` (after resolving "..", links where they exist).
bool inside(const std::string& path, const std::string& dir) {
    // An empty directory setting contains nothing, so every path is refused.
    if (dir.empty()) return false;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    fs::path d = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    if (ec) return false;
    auto pi = p.begin();
    // Comparing whole components keeps "/data/app2/x" out of "/data/app", which a plain string
    // prefix test would let in.
    for (auto di = d.begin(); di != d.end(); ++di, ++pi) {
        if (di->empty()) continue;  // trailing separator
        if (pi == p.end() || *pi != *di) return false;
    }
    // Something must remain after the directory's components: "/data/app/x" is inside "/data/app",
    // but "/data/app" itself is not.
    return pi != p.end();
}

}  // namespace

DesktopHost::DesktopHost(engine::HostBridge& bridge, Settings settings, std::function<double()> clock)
    : bridge_(bridge), settings_(std::move(settings)), clock_(std::move(clock)) {
    // Without a clock, time stands at 0, so recordings come out with no samples.
    if (!clock_) clock_ = [] { return 0.0; };
    worker_ = std::make_unique<PluginWorker>();
    defineClasses();
}

// The worker goes first: its jobs post into the bridge and the spoken-files queue.
DesktopHost::~DesktopHost() {
    worker_.reset();
    // Collects browsers that have already exited; WNOHANG keeps shutdown from waiting for those
    // still open.
    for (int pid : browserPids_) waitpid(pid, nullptr, WNOHANG);
}

// --- the classes the app reaches -------------------------------------------------------------

void DesktopHost::defineClasses() {
    auto& player = classes_[kPlayerClass];
    // Fields are functions run at each read, not stored values; this one returns the same activity
    // handle every time.
    player.fields["currentActivity"] = [this] { return HostValue(singleton(kActivityClass)); };

    auto& activity = classes_[kActivityClass];
    // Each entry pairs the expected argument kinds with the code to run. checkArgs compares them
    // first, which is why the lambdas can index their arguments without checking.
    activity.methods["getPackageManager"] = {
        {}, [this](const HostArgs&) { return HostValue(singleton(kPackageManagerClass)); }};
    activity.methods["getPackageName"] = {{}, [this](const HostArgs&) { return HostValue(settings_.packageName); }};
    // The host's own screens and services: recorded, nothing else happens here.
    activity.methods["jumpMain"] = {{Param::Int}, [](const HostArgs& a) {
                                        // Screens 0 to 4 exist; -1 or 5 throws, and the failure is
                                        // recorded like any other.
                                        if (a[0].asInt() < 0 || a[0].asInt() > 4)
                                            throw HostError("jumpMain: no screen " + std::to_string(a[0].asInt()));
                                        return kNone;
                                    }};
    activity.methods["jumpLogin"] = {{}, [](const HostArgs&) { return kNone; }};
    // A downloaded package is never run here: what lies at the path is recorded.
    activity.methods["installApk"] = {{Param::Str}, [this](const HostArgs& a) {
                                          installApk(a[0].asString());
                                          return kNone;
                                      }};
    activity.methods["reload"] = {{}, [this](const HostArgs&) {
                                      // Only raises a flag, so the app's call returns normally;
                                      // whoever polls takeReloadRequest acts on it afterwards.
                                      reloadRequested_ = true;
                                      return kNone;
                                  }};

    auto& pm = classes_[kPackageManagerClass];
    pm.methods["getPackageInfo"] = {{Param::Str, Param::Int}, [this](const HostArgs& a) {
                                        // Only the app's own package is known; other names fail
                                        // with the name of Android's exception in the message.
                                        if (a[0].asString() != settings_.packageName)
                                            throw HostError("NameNotFoundException: " + a[0].asString());
                                        return HostValue(singleton(kPackageInfoClass));
                                    }};
    auto& info = classes_[kPackageInfoClass];
    info.fields["versionName"] = [this] { return HostValue(settings_.versionName); };
    info.fields["packageName"] = [this] { return HostValue(settings_.packageName); };

    defineSpeech();
    defineRecorder();
    definePlugins();

    // `plugin` is captured by value because the loop variable is gone by the time the lambda runs.
    // The four classes each hand out one shared handle, however often getInstance is called.
    for (const char* plugin : {kSpeechClass, kRecorderClass, kSparkClass, kTtsClass})
        classes_[plugin].statics["getInstance"] = {
            {}, [this, plugin](const HostArgs&) { return HostValue(singleton(plugin)); }};
}

void DesktopHost::installApk(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw HostError("installApk: no package at " + path);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw HostError("installApk: cannot read " + path);
    // The file is read whole first, so the recorded size and hash describe the same bytes.
    installed_.push_back({path, bytes.size(), sha256Hex(bytes)});
}

void DesktopHost::defineSpeech() {
    auto& s = classes_[kSpeechClass];
    // For calls that take the app's callback object: its kind is checked, then it is ignored,
    // since results travel through the bridge instead.
    auto none = [](const HostArgs&) { return kNone; };
    s.methods["InitWakeUp"] = {{Param::Obj}, none};
    s.methods["StartWakeUp"] = {{}, [this](const HostArgs&) {
                                    wakeListening_ = true;
                                    return kNone;
                                }};
    s.methods["StopWakeUp"] = {{}, [this](const HostArgs&) {
                                   wakeListening_ = false;
                                   return kNone;
                               }};
    // Copies the finished entry, so it has to come after StopWakeUp is defined; the same holds for
    // ReleaseRecogn below.
    s.methods["ReleaseWakeUp"] = s.methods["StopWakeUp"];
    s.methods["InitRecogn"] = {{Param::Obj}, none};
    s.methods["StartRecogn"] = {{}, [this](const HostArgs&) {
                                    // speak() looks at this flag: text spoken while it is off is
                                    // reported as not listened to.
                                    recognising_ = true;
                                    return kNone;
                                }};
    s.methods["StopRecogn"] = {{}, [this](const HostArgs&) {
                                   recognising_ = false;
                                   return kNone;
                               }};
    s.methods["ReleaseRecogn"] = s.methods["StopRecogn"];
}

void DesktopHost::defineRecorder() {
    auto& r = classes_[kRecorderClass];
    r.methods["InitMroTest"] = {{Param::Obj}, [](const HostArgs&) { return kNone; }};
    r.methods["startRecording"] = {{}, [this](const HostArgs&) { return startRecording(); }};
    r.methods["stopRecording"] = {{}, [this](const HostArgs&) {
                                      stopRecording();
                                      return kNone;
                                  }};
    r.methods["deleteAudioFile"] = {{}, [this](const HostArgs&) {
                                        if (!lastRecording_.empty()) {
                                            std::error_code ec;
                                            // Removal errors are ignored and the path is kept, so
                                            // a second delete finds no file and changes nothing.
                                            fs::remove(lastRecording_, ec);
                                        }
                                        return kNone;
                                    }};
    r.methods["getAudioDuration"] = {{Param::Str},
                                     [this](const HostArgs& a) { return HostValue(audioDuration(a[0].asString())); }};
    r.methods["playAmr"] = {{Param::Str}, [](const HostArgs&) { return kNone; }};
}

void DesktopHost::definePlugins() {
    auto& spark = classes_[kSparkClass];
    spark.methods["initSDK"] = {{Param::Obj}, [this](const HostArgs&) {
                                    // startChat throws until this has run, and again after
                                    // unInitSDK.
                                    sparkReady_ = true;
                                    return kNone;
                                }};
    spark.methods["startChat"] = {{Param::Str}, [this](const HostArgs& a) {
                                      startChat(a[0].asString());
                                      return kNone;
                                  }};
    spark.methods["unInitSDK"] = {{}, [this](const HostArgs&) {
                                      sparkReady_ = false;
                                      return kNone;
                                  }};
    // The plug-in's own streaming voice; kept for the record, the app speaks the replies.
    spark.methods["setTtsStatus"] = {{Param::Bool}, [this](const HostArgs& a) {
                                         sparkTts_ = a[0].asBool();
                                         return kNone;
                                     }};

    auto& tts = classes_[kTtsClass];
    tts.methods["init"] = {{Param::Obj}, [this](const HostArgs&) {
                               ttsReady_ = true;
                               return kNone;
                           }};
    tts.methods["start_tts"] = {{Param::Str}, [this](const HostArgs& a) {
                                    speakNatively(a[0].asString());
                                    return kNone;
                                }};

    // The Tuling user id: stable for a device and service key, never the credentials themselves.
    auto& uid = classes_[kUidClass];
    uid.constructible = true;
    Method getUid{{Param::Str, Param::Str, Param::Str}, [](const HostArgs& a) {
                      // Only the first and third arguments enter the hash; the second has no
                      // influence on the id. Keeping 32 of the 64 hex digits leaves 128 bits.
                      return HostValue(sha256Hex("pibo-uid|" + a[0].asString() + "|" + a[2].asString()).substr(0, 32));
                  }};
    // The same entry serves the static and the instance form, so both give equal ids for equal
    // arguments.
    uid.statics["getUid"] = getUid;
    uid.methods["getUid"] = getUid;
}

// --- objects ---------------------------------------------------------------------------------

HostObject DesktopHost::newObject(const std::string& className) {
    HostObject o{nextId_++, className};
    // Remembering the class by id lets later calls go by this table and not by the class name
    // inside the handle they were given.
    objects_[o.id] = className;
    return o;
}

HostObject DesktopHost::singleton(const std::string& className) {
    // The first request creates the handle and later ones return it, so repeated lookups don't add
    // entries to `objects_`.
    auto it = singletons_.find(className);
    if (it != singletons_.end()) return it->second;
    HostObject o = newObject(className);
    singletons_[className] = o;
    return o;
}

const DesktopHost::ClassDef& DesktopHost::classDef(const std::string& className) const {
    auto it = classes_.find(className);
    if (it == classes_.end()) throw HostError("ClassNotFoundException: " + className);
    return it->second;
}

void DesktopHost::checkArgs(const std::string& what, const Method& m, const HostArgs& args) {
    // The count is compared first: with unequal sizes the loop never starts, which keeps the index
    // into `m.params` in range.
    bool ok = args.size() == m.params.size();
    for (size_t i = 0; ok && i < args.size(); ++i) {
        switch (m.params[i]) {
        case Param::Str: ok = args[i].isString(); break;
        case Param::Int: ok = args[i].isInt(); break;
        case Param::Bool: ok = args[i].isBool(); break;
        case Param::Obj: ok = args[i].isObject(); break;
        }
    }
    if (!ok) {
        std::string got;
        // Lists the kinds that were passed, separated by commas, so the message shows the call as
        // the app made it.
        for (auto& a : args) got += std::string(got.empty() ? "" : ", ") + a.kindName();
        throw HostError("NoSuchMethodError: " + what + "(" + got + ")");
    }
}

// Runs `fn` and keeps a record of the call whether it returns or throws. Lookups and argument
// checks belong inside `fn`: an error thrown before entering here would leave no trace in the
// record.
template <class F>
HostValue DesktopHost::recorded(const char* kind, const std::string& className, const std::string& method,
                                const HostArgs& args, F&& fn) {
    CallRecord rec{kind, className, method, args, {}, {}};
    // The user-id call carries the chat service's key and secret.
    if (className == kUidClass && method == "getUid")
        for (size_t i = 0; i < rec.args.size() && i < 2; ++i) rec.args[i] = HostValue("***");
    auto finish = [&] {
        // Drops the oldest record once 1000 are held, so a long session doesn't grow without
        // bound.
        if (calls_.size() >= kKeptCalls) calls_.erase(calls_.begin());
        calls_.push_back(rec);
        // The callback receives the local record, not an element of `calls_`, so a nested host
        // call that shifts the list can't invalidate it.
        if (onCall) onCall(rec);
    };
    try {
        rec.result = fn();
    } catch (const std::exception& e) {
        rec.error = e.what();
        finish();
        // Rethrown after recording, so the app still sees the failure.
        throw;
    }
    finish();
    return rec.result;
}

engine::HostValue DesktopHost::getStaticField(const std::string& className, const std::string& field) {
    return recorded("static_field", className, field, {}, [&] {
        const auto& c = classDef(className);
        auto it = c.fields.find(field);
        // Instance fields are not static fields.
        if (it == c.fields.end() || className != kPlayerClass)
            throw HostError("NoSuchFieldError: " + className + "." + field);
        return it->second();
    });
}

engine::HostValue DesktopHost::construct(const std::string& className, const engine::HostArgs& args) {
    return recorded("new", className, "", args, [&] {
        const auto& c = classDef(className);
        // Only the user-id class is marked constructible, and it takes no arguments; the others
        // are reached through shared handles.
        if (!c.constructible || !args.empty()) throw HostError("NoSuchMethodError: " + className + ".<init>");
        return HostValue(newObject(className));
    });
}

engine::HostValue DesktopHost::callStatic(const std::string& className, const std::string& method,
                                          const engine::HostArgs& args) {
    return recorded("static", className, method, args, [&] {
        const auto& c = classDef(className);
        auto it = c.statics.find(method);
        if (it == c.statics.end()) throw HostError("NoSuchMethodError: " + className + "." + method);
        checkArgs(className + "." + method, it->second, args);
        return it->second.run(args);
    });
}

engine::HostValue DesktopHost::call(const engine::HostObject& object, const std::string& method,
                                    const engine::HostArgs& args) {
    auto known = objects_.find(object.id);
    // The class named by the handle is used only to label the record when the id is unknown; the
    // lambda then throws.
    const std::string cls = known != objects_.end() ? known->second : object.className;
    return recorded("call", cls, method, args, [&] {
        if (known == objects_.end()) throw HostError("unknown host object " + std::to_string(object.id));
        const auto& c = classDef(cls);
        auto it = c.methods.find(method);
        if (it == c.methods.end()) throw HostError("NoSuchMethodError: " + cls + "." + method);
        checkArgs(cls + "." + method, it->second, args);
        return it->second.run(args);
    });
}

engine::HostValue DesktopHost::getField(const engine::HostObject& object, const std::string& field) {
    auto known = objects_.find(object.id);
    const std::string cls = known != objects_.end() ? known->second : object.className;
    return recorded("field", cls, field, {}, [&] {
        if (known == objects_.end()) throw HostError("unknown host object " + std::to_string(object.id));
        const auto& c = classDef(cls);
        auto it = c.fields.find(field);
        // The player class offers its fields as static ones, so they are refused here, just as
        // getStaticField refuses those of other classes.
        if (it == c.fields.end() || cls == kPlayerClass) throw HostError("NoSuchFieldError: " + cls + "." + field);
        return it->second();
    });
}

// --- recorder --------------------------------------------------------------------------------

engine::HostValue DesktopHost::startRecording() {
    if (settings_.dataDir.empty()) throw HostError("startRecording: no data directory");
    std::error_code ec;
    fs::create_directories(settings_.dataDir, ec);
    // A recording still running is finished first, before `lastRecording_` moves on to a new file
    // and `spoken_` is cleared.
    if (recording_) stopRecording();
    const std::string path =
        (fs::path(settings_.dataDir) / ("record_" + std::to_string(++recordings_) + ".wav")).string();
    // An empty WAV is written at once, so the returned path exists while recording goes on, and an
    // unwritable directory fails here before any recording state changes.
    if (!WavFile::write(path, 0, "")) throw HostError("startRecording: cannot write " + path);
    recording_ = true;
    recordingStarted_ = clock_();
    if (microphone_) microphone_->listenFromNow();
    // Text from an earlier recording must not end up in this one; speak() fills this while
    // recording.
    spoken_.clear();
    lastRecording_ = path;
    return path;
}

void DesktopHost::stopRecording() {
    if (!recording_) throw HostError("stopRecording: not recording");
    // Cleared before any writing, so a failed write still leaves the recorder stopped and able to
    // start again.
    recording_ = false;
    // A clock that went backwards counts as 0 seconds, and the upper limit bounds the buffer
    // allocated below.
    const double seconds = std::clamp(clock_() - recordingStarted_, 0.0, kMaxRecordingSeconds);
    // What the microphone heard meanwhile, at the recorder's rate.
    const auto frames = static_cast<size_t>(seconds * WavFile::kSampleRate);
    // Filled with zeros, so without a microphone the file is silence of the right length.
    std::vector<int16_t> pcm(frames, 0);
    if (microphone_) {
        // The loop below reads `frames` samples, so take() has to return at least that many.
        const std::vector<float> heard = microphone_->take(frames, WavFile::kSampleRate);
        // Clamping comes before scaling because a value beyond 1 would overflow 16 bits: 1.0
        // becomes 32767, 0.5 becomes 16383 and -1.0 becomes -32767.
        for (size_t i = 0; i < frames; ++i) pcm[i] = static_cast<int16_t>(std::clamp(heard[i], -1.0f, 1.0f) * 32767.0f);
    }
    // The words spoken meanwhile are handed to the encoder along with the samples.
    const std::string bytes = engine::WavCodec::encodePcm16(pcm, 1, WavFile::kSampleRate, spoken_);
    std::ofstream out(lastRecording_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings a late write error, such as a full disk, to light while it can still be
    // reported.
    if (!out.flush()) throw HostError("stopRecording: cannot write " + lastRecording_);
}

int DesktopHost::audioDuration(const std::string& path) const {
    // An address answers when the app has fetched audio from it; a path only inside the app's
    // own data directory. Anything else reads as 0, which the app's callers treat as "not
    // reported".
    double seconds = -1;
    // The app names its own cached files as Android does, a "file://" address of the path.
    static constexpr std::string_view kFile = "file://";
    if (path.rfind(kFile, 0) == 0) return audioDuration(path.substr(kFile.size()));
    if (path.find("://") != std::string::npos) {
        // Searched from the newest entry; an address never fetched as audio leaves `seconds` at
        // -1.
        for (auto it = fetched_.rbegin(); it != fetched_.rend(); ++it)
            if (it->first == path) {
                seconds = it->second;
                break;
            }
    } else if (inside(path, settings_.dataDir)) {
        seconds = audioLength(readFile(path));
    }
    // Whole seconds, rounded down: 2.9 gives 2, while 0.4 and the -1 of unknown audio both give 0.
    return seconds > 0 ? static_cast<int>(std::floor(seconds)) : 0;
}

void DesktopHost::noteFetched(const std::string& url, std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxMeasuredBytes) return;
    const double seconds = audioLength(bytes);
    // Bytes that aren't audio leave an earlier entry for the same address in place.
    if (seconds < 0) return;
    // Removing the old entry keeps one per address and moves a refetched one to the newest end. It
    // comes before the size check so that a refetch doesn't push out another address.
    std::erase_if(fetched_, [&](const auto& f) { return f.first == url; });
    if (fetched_.size() >= kKeptFetches) fetched_.pop_front();
    fetched_.emplace_back(url, seconds);
}

// --- Spark chat and the native voice ---------------------------------------------------------

void DesktopHost::startChat(const std::string& text) {
    // Checked on the caller's side, because an exception raised inside the job could not reach the
    // app's call.
    if (!sparkReady_) throw HostError("startChat: the Spark SDK is not initialised");
    const std::string url = settings_.sparkUrl;
    // The job uses this plain pointer because the destructor's reset() clears `worker_` before
    // destroying the worker, while a running chat still needs to ask whether it is stopping.
    PluginWorker* worker = worker_.get();
    // The reply, or an empty message when there is none, so the app's waiting view closes.
    worker_->post([this, worker, url, text] {
        std::string content, error;
        if (!SparkClient::chat(url, text, content, error, [worker] { return worker->stopping(); })) {
            note("Spark plug-in: no answer: " + error);
            // A chat that failed midway may have left text behind; clearing it ensures that the
            // message sent is empty.
            content.clear();
        }
        // Posted from the worker thread, so the bridge has to accept messages from threads other
        // than the main one.
        bridge_.post("ReceiveAndroidSetting", "XFYunMsg", content);
    });
}

void DesktopHost::speakNatively(const std::string& text) {
    if (!ttsReady_) throw HostError("start_tts: the synthesis engine is not initialised");
    if (settings_.dataDir.empty()) throw HostError("start_tts: no data directory");
    std::error_code ec;
    fs::create_directories(settings_.dataDir, ec);
    // The number is taken before the job is queued, so the counter stays with the caller and files
    // are numbered in the order of the calls.
    const std::string path = (fs::path(settings_.dataDir) / ("xftts_" + std::to_string(++speeches_) + ".wav")).string();
    worker_->post([this, path, text] {
        NativeVoice::Speech speech;
        std::string error;
        if (!NativeVoice::synthesize(text, speech, error)) {
            // A failure becomes a note for the log; no file is announced, so onSpeech isn't called
            // for this text.
            note("synthesis plug-in: " + error);
            return;
        }
        const std::string bytes = engine::WavCodec::encodePcm16(speech.samples, 1, speech.frequency);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            note("synthesis plug-in: cannot write " + path);
            return;
        }
        // Queued only after the flush succeeded, so whoever receives the path finds the audio
        // already written.
        std::lock_guard lock(spokenMutex_);
        spokenFiles_.emplace_back(path, text);
    });
}

void DesktopHost::note(std::string line) {
    // Shares the mutex of the speech queue, since pump() empties both under one lock.
    std::lock_guard lock(spokenMutex_);
    notes_.push_back(std::move(line));
}

void DesktopHost::pump() {
    std::deque<std::pair<std::string, std::string>> done;
    std::deque<std::string> notes;
    {
        // The queues are swapped out under the lock and handled after it is released, so callbacks
        // don't hold up the worker and may themselves start new speech.
        std::lock_guard lock(spokenMutex_);
        done.swap(spokenFiles_);
        notes.swap(notes_);
    }
    // The debug log and what it feeds belong to the main thread.
    for (auto& n : notes) engine::Log::warning(n);
    // waitpid returns 0 while the browser still runs, which keeps the entry. The pid of an exited
    // one, or -1 for an error, removes it.
    std::erase_if(browserPids_, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
    for (auto& [path, text] : done)
        if (onSpeech) onSpeech(path, text);
}

int DesktopHost::busy() const { return worker_ ? worker_->pending() : 0; }

// --- what the player drives ------------------------------------------------------------------

namespace {
// An http or https address with a host and nothing a program's argument list could mistake:
// no spaces or control characters, and it cannot be read as an option.
bool isBrowsable(const std::string& url) {
    std::string lower;
    for (char c : url.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(c)));
    size_t hostAt = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
    if (hostAt == 0 || url.size() <= hostAt || url[hostAt] == '/') return false;
    // Read as unsigned, so UTF-8 bytes from 0x80 up aren't mistaken for control characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}
}  // namespace

bool DesktopHost::openInBrowser(const std::string& url, std::string& error) {
    if (!isBrowsable(url)) {
        error = "only http and https addresses open in the browser: " + url;
        return false;
    }
    // No shell is involved, so the address arrives as exactly one argument. The command setting is
    // likewise taken as one program name; options written into it would become part of that name.
    std::vector<char*> argv{const_cast<char*>(settings_.browserCommand.c_str()), const_cast<char*>(url.c_str()),
                            nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, settings_.browserCommand.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number directly, so the message is built from `rc` and not
    // from errno.
    if (rc != 0) {
        error = "cannot start " + settings_.browserCommand + ": " + std::strerror(rc);
        return false;
    }
    // Kept so that pump() can collect the process once it exits.
    browserPids_.push_back(int(pid));
    opened_.push_back(url);
    engine::Log::log("DesktopHost>>> the browser opens ", url);
    return true;
}

void DesktopHost::sendToken(const std::string& token) {
    if (token.empty()) return;
    // Registered before posting, so the log already knows the token as a secret when the app
    // starts to handle it.
    engine::Log::addSecret(token);
    bridge_.post("ReceiveAndroidSetting", "HostMethod", token);
}

DesktopHost::Heard DesktopHost::speak(const std::string& text) {
    // Recording takes precedence over recognition. Successive texts are joined by a space: "hello"
    // and then "there" become "hello there", which stopRecording hands to the encoder.
    if (recording_) {
        spoken_ += (spoken_.empty() ? "" : " ") + text;
        return Heard::Recorded;
    }
    if (!recognising_) return Heard::NotListening;
    // One utterance: the recogniser reports listening, a partial and the final result, then ends.
    recognising_ = false;
    // The flag above is cleared before the posts, so a StartRecogn the app issues in response to
    // them stays in force.
    engine::Json partial = {{"results_recognition", engine::Json::array({text})}};
    engine::Json final = {{"best_result", text}, {"results_recognition", engine::Json::array({text})}};
    bridge_.post("BaiduWakeUp", "GetAsrStatus", "1");
    bridge_.post("BaiduWakeUp", "RecognResultTem",
                 partial.dump(-1, ' ', false, engine::Json::error_handler_t::replace));
    // With `replace`, invalid UTF-8 in the text is substituted; the default strict handling would
    // throw from dump.
    bridge_.post("BaiduWakeUp", "RecognResult", final.dump(-1, ' ', false, engine::Json::error_handler_t::replace));
    bridge_.post("BaiduWakeUp", "GetAsrStatus", "2");
    return Heard::Recognised;
}

bool DesktopHost::takeReloadRequest() {
    // Reading clears the flag, so several reloads asked for between two polls count as one.
    bool r = reloadRequested_;
    reloadRequested_ = false;
    return r;
}

void DesktopHost::activityRestarted() {
    // Listening ends with the old activity, while the chat and synthesis flags keep their values.
    recognising_ = false;
    wakeListening_ = false;
    if (recording_) {
        try {
            // Finishing the recording completes its file; a write error is swallowed so that it
            // can't stop the restart.
            stopRecording();
        } catch (const HostError&) {}
    }
}

}  // namespace pibo::host
