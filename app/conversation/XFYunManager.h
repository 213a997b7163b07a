#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app/frame/MonoSington.h"
#include "engine/core/Resources.h"
#include "engine/host/HostValue.h"
#include "engine/json/Json.h"
#include "engine/task/FrameTask.h"

namespace pibo {

enum class AudioStatus { UnAvailable = 0, Available = 1 };

// The app's side of the host's iFlytek plug-ins: sends the child's text to the Spark chat,
// speaks each Spark reply the host delivers, and switches between Spark and the Tuling chat
// and between the app's voice and the host's own synthesis.
class XFYunManager : public MonoSington<XFYunManager> {
public:
    static constexpr const char* kActivityClass = "com.unity3d.player.UnityPlayer";
    static constexpr const char* kSparkClass = "com.kelvo.xf_yun.XFYunMainActvity";
    static constexpr const char* kTtsClass = "com.iflytek.XFYunTtsManager";

    std::string last_content;
    engine::Prefab InputPwd2StartRes;
    std::weak_ptr<engine::GameObject> InputPwd2StartGO;
    std::optional<engine::HostObject> jcontext;
    std::optional<engine::HostObject> instanceObject;
    std::optional<engine::HostObject> xfttsObject;
    bool isContinues = false;
    engine::Json talk_array = engine::Json::array();
    bool isTtsActive = false;
    AudioStatus audioStatus = AudioStatus::UnAvailable;
    // Authored: connect to the plug-ins when the component starts.
    bool initOnStart = false;

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    void Init();
    void SwitchXFYunStatus();
    void InitSDK();
    void UnInitSDK();
    void ActivateSpark();
    void UnactivateSpark();
    void StartChat(const std::string& content);
    void handle_audio(const std::string& content);
    void handle_stream_data(const std::string& content);
    void Toggle_Continues_dialog();
    void SetTtsActive();
    void StartTts();
    void check_audio_status();
    void UpdateAISay(const std::string& content, int type, int ltime, int status);
    // The host's message with a Spark reply.
    void OnSparkReply(const std::string& content);

private:
    engine::FrameTask UpdateAISayIE(std::string content, int ltime, int status);
    void closePopup();
    bool ensureActivity();
    bool ensureTts();
    // The host's own synthesis speaks `content`; `inFrame`: the reply frame shows it.
    void speakNative(const std::string& content, bool inFrame);
};

}  // namespace pibo
