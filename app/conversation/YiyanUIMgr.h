#pragma once
#include <memory>
#include <string>

#include "app/conversation/YiyanController.h"
#include "app/frame/MonoSington.h"
#include "engine/core/Resources.h"

namespace pibo {

// Entry point of the streaming large-model chat and of the super-brain mode; the chat's tasks
// run on it.
class YiyanUIMgr : public MonoSington<YiyanUIMgr> {
public:
    static constexpr const char* kPopupTemplate = "Prefabs/AI/yiyan";
    static constexpr int kSuperTalkSeconds = 600;

    std::unique_ptr<YiyanController> yiyanController;
    engine::Prefab yiyan;                         // the super-brain popup template
    std::weak_ptr<engine::GameObject> tem_yiyan;  // the popup shown now
    int time_ = 0;                                // seconds counted in super-brain mode

    // Creates the chat controller and loads the popup template.
    void Init();
    // One chat turn.
    void YiyanPlugin(const std::string& text);
    void StopChat();
    // The super-brain button (from level 4 on).
    void inSuperTalk();
    void outSuperTalk();
    void YiyanDes();

private:
    engine::FrameTask tenCountdown();
    void closePopup();
    engine::TaskHandle countdown_;
};

}  // namespace pibo
