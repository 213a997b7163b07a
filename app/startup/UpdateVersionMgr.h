#pragma once
#include <memory>
#include <string>

#include "app/frame/MonoSington.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace pibo {

// Compares the installed version with the published one and offers the new package.
class UpdateVersionMgr : public MonoSington<UpdateVersionMgr> {
public:
    static constexpr const char* kDownloadFailed = "下载失败,继续使用当前版本";
    std::string version_api;
    std::string path;
    std::string download_api;
    // Weak references do not keep these scene objects alive, so lock each one and test the result
    // before using it.
    std::weak_ptr<engine::Slider> sliderprogress;
    std::weak_ptr<engine::Text> text;
    std::weak_ptr<engine::GameObject> updateFrame;

    void serialize(engine::FieldBinder& b) override;
    void awake() override;
    void start() override;
    void CheckApkVersion();
    void ClickYes();
    void ClickNo();

private:
    engine::FrameTask CheckIE();
    engine::FrameTask DownloadIE();
    void setText(const std::string& t);
    // The progress and its status line belong to the loading scene: hidden in any other.
    void sceneActivated(engine::Scene& scene);
    void showStatus(bool on);
    std::string homeScene_;
};

}  // namespace pibo
