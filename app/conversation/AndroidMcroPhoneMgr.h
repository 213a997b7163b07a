#pragma once
#include <optional>
#include <string>

#include "app/frame/Sington.h"
#include "engine/host/HostValue.h"

namespace pibo {

// Drives the host's recorder plug-in for hold-to-talk.
class AndroidMcroPhoneMgr : public Sington<AndroidMcroPhoneMgr> {
public:
    static constexpr const char* kActivityClass = "com.unity3d.player.UnityPlayer";
    static constexpr const char* kRecorderClass = "com.kelvo.testmcro.CientBaiDuVoiceMainActivity";

    std::optional<engine::HostObject> m_AndroidPluginObj;  // the host activity
    std::string androidJC;                                 // the host class that gives it
    std::optional<engine::HostObject> m_Android;           // the recorder plug-in instance
    std::string jc;                                        // the recorder plug-in class
    std::optional<std::string> fileNameTem;                // the path of the last recording

    // Gets the activity and the recorder instance and hands the activity to the recorder.
    void Init();
    // Hold-to-talk: starts the recorder; stopping it sends the recording to the Tuling chat.
    void StartRecoding();
    void StopRecoding();
};

}  // namespace pibo
