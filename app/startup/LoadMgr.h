#pragma once
#include <memory>
#include <string>

#include "app/frame/MonoSington.h"
#include "engine/ui/Slider.h"

namespace pibo {

// Loads a scene behind a full-screen loading canvas.
class LoadMgr : public MonoSington<LoadMgr> {
public:
    std::weak_ptr<engine::GameObject> loadCanvas;
    std::weak_ptr<engine::Slider> loadProcess;
    std::string nextSceneName;

    void serialize(engine::FieldBinder& b) override;
    void ShowLoadProcess(const std::string& sceneName);

private:
    engine::FrameTask LoadIE(std::string sceneName);
};

}  // namespace pibo
