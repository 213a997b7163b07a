#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame/MonoSington.h"
#include "engine/host/HostValue.h"

namespace pibo {

// Voice mode: drives the host's wake-word engine and recogniser and reacts to their messages.
// It has its own creation step: it is never registered, found lazily and dies with its scene.
class BaiduWakeUp : public MonoSington<BaiduWakeUp> {
public:
    static constexpr const char* kPluginClass = "com.DefaultCompany.PiboNew.CientBaiDuVoiceMainActivity";
    static constexpr const char* kActivityClass = "com.unity3d.player.UnityPlayer";
    static constexpr const char* kCantalkPrefab = "Prefabs/AI/Cantalk";
    static constexpr const char* kIntervalPath = "/api.php/Question/getBDRecognInterval";
    static constexpr const char* kToggle = "AwakeMgr/Button";

    std::optional<engine::HostObject> m_AndroidPluginObj;  // the host activity
    std::string _androidJC;                                // the host class that gives it
    std::optional<engine::HostObject> m_Android;           // the speech plug-in instance
    std::string jc;                                        // the speech plug-in class
    std::vector<std::string> speechRecogKeysList;          // action keywords, in match order
    std::vector<std::string> baiduWakeupWordsList;         // greetings
    int speechStatus = 0;                                  // keyword of the last utterance, 0 = chat
    bool isActive = false;                                 // voice mode on
    std::weak_ptr<engine::GameObject> cantalk;             // the listening bubble
    int startrecogntime = 5;                               // recognition interval from the backend
    int awakeuptime = 0;                                   // voice-mode announcements spoken
    std::string asrStatus = "2";                           // "1" listening, "2" ended
    bool isTalking = false;                                // a greeting or an answer is in progress

    void awake() override {}

    bool isOpen() const { return isActive; }

    // Takes the keyword and greeting lists, creates the hidden listening bubble under "MainCanvas"
    // and asks the backend for the recognition interval.
    void Init();

    // The voice-mode toggle.
    void OnToggleValueChange(bool b);
    void SwitchBaiduStatus();
    void StartBaidu() { InitWakeUp(); }
    void StopBaidu() { StopWakeUp(); }

    void StartWakeUp();
    // Voice mode off: the wake-word engine stops and the app is back in its normal state.
    void StopWakeUp();
    void StartRecogn();
    void StopRecogn();
    void ReleaseRecon();
    void InitRecogn();
    // Voice mode on; false when the wake-word engine could not be started.
    bool InitWakeUp();
    // Listens for a follow-up (after a greeting or an answer has been spoken).
    void GoonChat();
    void invokeInteract();

    // Messages of the host.
    void WakeupResult(const std::string& res);
    void GetAsrStatus(const std::string& type);
    void RecognResultTem(const std::string& res);
    void RecognResult(const std::string& res);

    void playListenMotion(bool isStart);
    void playIdleMotion();
    void setCanTalkPos();
    void judgeCD();
    // The interaction condition of a keyword status ("" for none).
    static std::string ConditionOf(int status);

private:
    void createCantalk();
    bool plugin();
    bool hostCall(const std::string& method, bool withActivity = false);
    bool micAllowed();
    void switchOff();
    engine::FrameTask GetBDRecognInerval();
    engine::FrameTask getInteractIE(std::string condition);
};

}  // namespace pibo
