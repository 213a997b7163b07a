#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/task/FrameTask.h"

namespace pibo {

// A story the backend proposes: Pibo asks whether the child wants it; on yes the audio is
// downloaded and played with the full-screen spectrum bars while the background music pauses.
class ListenStoryCtrl : public engine::Component {
public:
    static constexpr const char* kLoading = "加载中";
    static constexpr const char* kLoadError = "加载错误";

    engine::Prefab InquiryViewFB;                           // the question dialog: "btn_yes", "btn_no"
    engine::Prefab LoadViewFB;                              // the loading dialog: "Text", "BtnClose"
    std::weak_ptr<engine::GameObject> visualizerContainer;  // with "OutUI/BtnClose"
    std::string audioUrl;

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    void run(const std::string& url);
    bool running() const { return running_; }
    void doStopInAnyTime();
    void onClose();

    // The buttons.
    void onYes();
    void onNo();
    void onLoadClose();
    void onOutClose();

    engine::GameObject* inquiryView() const { return engine::alive(inquiry_); }
    engine::GameObject* loadView() const { return engine::alive(load_); }

private:
    engine::FrameTask DownloadIE();
    void ensureViews();
    void showView(engine::GameObject* view, bool on);
    void setLoadingText(const std::string& t);
    void stopDownload();
    void closeVisualizer();
    engine::GameObject* outUI() const;

    std::weak_ptr<engine::GameObject> inquiry_, load_;
    engine::TaskHandle download_;
    bool running_ = false;
};

}  // namespace pibo
