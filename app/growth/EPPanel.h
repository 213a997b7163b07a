#pragma once
#include <memory>

#include "app/growth/PlayerData.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Slider.h"

namespace pibo {

// The roaming energy bar of the roaming character. While it runs, the energy drains by a
// little every 5 seconds; when it is used up the character goes home and the child is offered
// the coin exchange.
class EPPanel : public engine::Component {
public:
    static constexpr float kDrainPerTick = 0.2777778f;
    static constexpr float kTickSeconds = 5;

    std::weak_ptr<engine::Slider> ep;
    float updateInterval = 0;
    bool running = false;
    bool valid = false;

    // The scene's energy panel ("CharacterPrefab/Canvas/EPPanel"), hidden or not.
    static EPPanel* Find();

    void serialize(engine::FieldBinder& b) override;
    void start() override;
    void update() override;

    // The bar shows ep / 100, at most full.
    void updateView(const PlayerData& data);
    void setRunning(bool b) { running = b; }

private:
    void drain();
};

}  // namespace pibo
