#pragma once
#include <memory>

#include "app/growth/PlayerData.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Slider.h"

namespace pibo {

// The roaming energy bar of the roaming character.
class EPPanel : public engine::Component {
public:
    std::weak_ptr<engine::Slider> ep;

    void serialize(engine::FieldBinder& b) override;

    // The bar shows ep / 100, at most full.
    void updateView(const PlayerData& data);
};

}  // namespace pibo
