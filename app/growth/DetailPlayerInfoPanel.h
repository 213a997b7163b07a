#pragma once
#include <cstdint>
#include <memory>

#include "app/growth/PlayerData.h"
#include "engine/core/GameObject.h"
#include "engine/task/FrameTask.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace pibo {

class CharacterShowCtrl;

// The child's full record: name, avatar, level with stars, coins, the five attributes, and the
// level model on a turntable. Each opening refreshes the record from the backend.
class DetailPlayerInfoPanel : public engine::Component {
public:
    std::weak_ptr<engine::Image> head;
    std::weak_ptr<engine::Text> userName;
    std::weak_ptr<engine::Text> phase;
    std::weak_ptr<engine::GameObject> stars;
    std::weak_ptr<engine::Text> pCoin;
    std::weak_ptr<engine::Slider> hpBar;
    std::weak_ptr<engine::Text> hpValue;
    std::weak_ptr<engine::Slider> mpBar;
    std::weak_ptr<engine::Text> mpValue;
    std::weak_ptr<engine::Slider> epBar;
    std::weak_ptr<engine::Text> epValue;
    std::weak_ptr<engine::Text> spValue;
    std::weak_ptr<engine::Text> opValue;
    std::weak_ptr<CharacterShowCtrl> characterPanel;
    std::weak_ptr<engine::GameObject> blackLayer;
    int16_t level = 0;
    // What opens and closes; the component's own object when not set. Authored as a child of an
    // object that stays active, so that controls bound by name reach the closed panel.
    std::weak_ptr<engine::GameObject> panel;

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    void show();
    void hide();
    void updateView(const PlayerData& data);
    void setupStars(int level);
    void showCharacterPanel();
    void hideCharacterPanel();

private:
    engine::GameObject* view();
    engine::TaskHandle avatarTask_;
};

}  // namespace pibo
