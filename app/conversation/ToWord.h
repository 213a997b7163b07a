#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/task/FrameTask.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"

namespace pibo {

// The microphone button that uses cloud recognition: records with the device microphone while
// it is held, sends the samples to the Baidu speech REST service and hands the recognised text
// to a Tuling text turn.
class ToWord : public engine::Component {
public:
    // Starts a Tuling text turn on the chat input field's text; the conversation pipeline
    // installs it.
    using TextTurn = std::function<void()>;
    // Kept per engine rather than per button, so a reloaded scene keeps them.
    struct State {
        TextTurn tulingTextTurn;
        std::string token;          // Baidu access token
        std::string speech;         // Base64 of the last recording
        std::string audioToString;  // the last recognised text
    };
    static State& state();

    std::string cuid = "11";
    std::string format = "wav";
    int rate = 8000;
    int channel = 1;
    int len = 0;
    std::string baiduAPI;  // the speech REST endpoint (".../server_api")
    std::string clipByte;  // the last recording as 16-bit samples
    std::weak_ptr<engine::AudioSource> aud;
    int audioLength = 0;
    std::weak_ptr<engine::AudioSource> bgm;
    std::weak_ptr<engine::Image> block;
    std::weak_ptr<engine::GameObject> _recordAnimation;
    int siblingIndex = 0;
    // The panels of the scene that holds the button: a notice (child `noticeIndex` of
    // `noticeParent`) whose text is the first child of `checkInternet`, and the chat input field.
    std::weak_ptr<engine::GameObject> noticeParent;
    int noticeIndex = 12;
    std::weak_ptr<engine::GameObject> checkInternet;
    std::weak_ptr<engine::InputField> tulinApiInput;

    static ToWord* Instance();

    void serialize(engine::FieldBinder& b) override;
    void awake() override;
    void start() override;
    void onDestroy() override;

    void PointerEnter();
    void PointerExit();
    void StartMic(int durationTime);
    void EndMic(std::function<void(const std::string&)> cb);
    std::string GetClipData();
    engine::FrameTask GetAudioString(std::string url, std::function<void(std::string)> cb);

    // The Baidu request body, keys in the service's order.
    std::string requestBody() const;

private:
    void showNotice(const std::string& text);
    // A token from the service's OAuth route when none is stored.
    engine::FrameTask fetchToken();

    std::shared_ptr<engine::AudioClip> clip_;  // the clip of the last recording
    int durationTime_ = 60;
};

}  // namespace pibo
