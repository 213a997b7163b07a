#pragma once
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/task/FrameTask.h"

namespace engine {
class AudioSource;
class Button;
}  // namespace engine

namespace pibo {

// The small panel that hands the child a task: it grows in, speaks, then offers its button.
class GetTaskPanel : public engine::Component {
public:
    std::weak_ptr<engine::GameObject> blackLayer;
    std::weak_ptr<engine::GameObject> content;  // with a canvas group
    std::weak_ptr<engine::AudioSource> audSrc;
    std::weak_ptr<engine::GameObject> btn;

    void serialize(engine::FieldBinder& b) override;
    void show();
    void hide();

private:
    engine::FrameTask showIE();
    engine::TaskHandle showing_;
};

}  // namespace pibo
