#pragma once
#include <memory>

#include "app/frame/MonoSington.h"
#include "engine/ui/Text.h"

namespace pibo {

// The coin widget of the main screen.
class PlayerPCoinCtrl : public MonoSington<PlayerPCoinCtrl> {
public:
    std::weak_ptr<engine::GameObject> view;

    void serialize(engine::FieldBinder& b) override;

    // The label shows the balance as float text ("12", "12.5").
    void updateNum(float num);
    // Moves the widget to local x (y kept, z 0).
    void setPosX(float x);

    engine::Text* numTxt();
};

}  // namespace pibo
