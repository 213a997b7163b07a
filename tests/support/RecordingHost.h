#pragma once
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/host/HostInterface.h"

// The Android host as the app reaches it: the activity, plug-in instances (one per class), the
// package queries and the recorder's clip lengths. Every call is kept as "Class.method" (objects
// by their class; constructors as "Class.<new>") with its arguments.
class RecordingHost : public engine::HostInterface {
public:
    std::vector<std::string> calls;
    std::vector<engine::HostArgs> args;
    engine::HostObject activity{1, "activity"};
    std::string versionName = "1";
    std::string uid = "desktop-uid";
    std::map<std::string, int> durations;          // getAudioDuration by a part of the address
    std::set<std::string> failing;                 // methods that fail in the plug-in
    bool noSpeechPlugin = false;                   // the speech plug-in gives no instance
    std::optional<std::set<std::string>> plugins;  // when set, the only classes there are
    std::set<std::string> noInstance;              // classes whose getInstance() gives nothing
    std::string recordFile = "rec.wav";            // what startRecording names (a test's own folder keeps tests apart)

    engine::HostValue getStaticField(const std::string& cls, const std::string& field) override {
        note(cls + "." + field, {});
        if (field == "currentActivity") return activity;
        throw engine::HostError("no static field " + field);
    }
    engine::HostValue construct(const std::string& cls, const engine::HostArgs& a) override {
        note(cls + ".<new>", a);
        if (plugins && !plugins->count(cls)) throw engine::HostError("no class " + cls);
        return engine::HostObject{next_++, cls};
    }
    engine::HostValue callStatic(const std::string& cls, const std::string& method,
                                 const engine::HostArgs& a) override {
        note(cls + "." + method, a);
        if (plugins && !plugins->count(cls)) throw engine::HostError("ClassNotFoundException: " + cls);
        if (method == "getInstance") {
            if (noInstance.count(cls) || (noSpeechPlugin && cls.find("PiboNew") != std::string::npos)) return {};
            auto it = inst_.find(cls);
            if (it == inst_.end()) it = inst_.emplace(cls, engine::HostObject{next_++, cls}).first;
            return it->second;
        }
        if (method == "getUid") return uid;
        return {};
    }
    engine::HostValue call(const engine::HostObject& obj, const std::string& method,
                           const engine::HostArgs& a) override {
        note(obj.className + "." + method, a);
        if (failing.count(method)) throw engine::HostError(method + " failed");
        if (method == "getPackageManager") return engine::HostObject{90, "packageManager"};
        if (method == "getPackageName") return std::string("com.DefaultCompany.PiboNew");
        if (method == "getPackageInfo") return engine::HostObject{91, "packageInfo"};
        if (method == "startRecording") return recordFile;
        if (method == "getAudioDuration") {
            const std::string p = a.empty() ? "" : a[0].asString();
            for (auto& [part, d] : durations)
                if (p.find(part) != std::string::npos) return d;
            return 0;
        }
        return {};
    }
    engine::HostValue getField(const engine::HostObject&, const std::string& field) override {
        if (field == "versionName") return versionName;
        throw engine::HostError("no field " + field);
    }

    void clear() {
        calls.clear();
        args.clear();
    }
    bool called(const std::string& what) const { return std::find(calls.begin(), calls.end(), what) != calls.end(); }
    int count(const std::string& what) const { return int(std::count(calls.begin(), calls.end(), what)); }
    // Calls of the speech plug-in, in order, without the class.
    std::vector<std::string> speechCalls() const {
        std::vector<std::string> v;
        for (auto& c : calls)
            if (c.rfind("com.DefaultCompany.PiboNew.CientBaiDuVoiceMainActivity.", 0) == 0 &&
                c.find("getInstance") == std::string::npos)
                v.push_back(c.substr(c.rfind('.') + 1));
        return v;
    }

private:
    void note(std::string c, const engine::HostArgs& a) {
        calls.push_back(std::move(c));
        args.push_back(a);
    }
    std::map<std::string, engine::HostObject> inst_;
    uint64_t next_ = 100;
};
