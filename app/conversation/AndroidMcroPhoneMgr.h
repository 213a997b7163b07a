#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/frame/Sington.h"
#include "engine/host/HostInterface.h"

namespace pibo {

// Drives the host's recorder plug-in for hold-to-talk and answers the host's audio-length query
// that the speaking paths time their waits with.
class AndroidMcroPhoneMgr : public Sington<AndroidMcroPhoneMgr> {
public:
    static constexpr const char* kActivityClass = "com.unity3d.player.UnityPlayer";
    static constexpr const char* kRecorderClass = "com.kelvo.testmcro.CientBaiDuVoiceMainActivity";

    // Starts the chat's recorded-speech turn for a finished recording, with a completion for
    // when the turn is over; false when no turn could be started. The conversation pipeline
    // installs it.
    using RecordedTurn = std::function<bool(const std::string& fileName, std::function<void()> onComplete)>;

    std::optional<engine::HostObject> m_AndroidPluginObj;  // the host activity
    std::string androidJC;                                 // the host class that gives it
    std::optional<engine::HostObject> m_Android;           // the recorder plug-in instance
    std::string jc;                                        // the recorder plug-in class
    std::optional<std::string> fileNameTem;                // the path of the last recording
    RecordedTurn recordedTurn;

    // Gets the activity and the recorder instance and hands the activity to the recorder.
    void Init();
    // Press and release of the hold-to-talk button.
    void StartRecoding();
    void EndRecoding();
    // The length in whole seconds of the audio at an address or file path; 0 when the host
    // cannot tell.
    int getAudioDuration(const std::string& url);

private:
    engine::HostValue recorder(const std::string& method, const engine::HostArgs& args = {});
};

}  // namespace pibo
