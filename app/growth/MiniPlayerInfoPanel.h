#pragma once
#include <memory>

#include "app/growth/PlayerData.h"
#include "engine/core/GameObject.h"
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
};

}  // namespace pibo
