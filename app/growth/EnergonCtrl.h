#pragma once
#include <memory>

#include "app/frame/MonoSington.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace pibo {

// The energy-block widget: blocks owned, the day's bar of blocks eaten, and the feeding effects.
class EnergonCtrl : public MonoSington<EnergonCtrl> {
public:
    // Blocks that can be eaten per day; the day bar fills by 1/5 per block.
    static constexpr int MAX_COUNT = 5;

    // The widget: a button with children "icon_bar", "icon_lightning", "icon_cover", "num/Text".
    std::weak_ptr<engine::GameObject> view;

    void serialize(engine::FieldBinder& b) override;

    void showUI(bool b);
    // Shows the number of blocks owned.
    void updateNum(int n);
    // Fills the day bar to n / 5 in half a second; a full bar lights the lightning icon.
    void updateNumEat(int n);
    // Pibo's face cover follows the blocks eaten today.
    void updateFaceCoverByNumEat();

    engine::Text* numTxt();
    engine::Image* iconBar();
    engine::GameObject* iconLightning();
};

}  // namespace pibo
