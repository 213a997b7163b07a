#pragma once
#include <memory>
#include <string>

#include "app/growth/PlayerData.h"
#include "engine/core/GameObject.h"
#include "engine/task/FrameTask.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace pibo {

// The roaming character's small panel: name, avatar, health and stamina bars.
class MiniPlayerInfoPanel : public engine::Component {
public:
    std::weak_ptr<engine::Image> head;
    std::weak_ptr<engine::Text> userName;
    std::weak_ptr<engine::Slider> hp;
    std::weak_ptr<engine::Slider> mp;

    void serialize(engine::FieldBinder& b) override;

    void updateView(const PlayerData& data);
    // Each bar shows value / 100, at most full.
    void updateHP(float value);
    void updateMP(float value);

    // Fetches the picture at `url` and shows it in `head` when it arrives and decodes; anything
    // else leaves the picture that was there. The task runs on `host`.
    static engine::TaskHandle loadAvatar(engine::Component& host, std::weak_ptr<engine::Image> head,
                                         const std::string& url);

private:
    static engine::FrameTask loadAvatarIE(std::weak_ptr<engine::Image> head, std::string url);
    engine::TaskHandle avatarTask_;
};

}  // namespace pibo
