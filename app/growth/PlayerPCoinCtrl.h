#pragma once
#include <memory>
#include <string>

#include "app/frame/MonoSington.h"
#include "engine/ui/Text.h"

namespace pibo {

// The coin widget of the main screen, with the panel that explains what coins are.
class PlayerPCoinCtrl : public MonoSington<PlayerPCoinCtrl> {
public:
    std::weak_ptr<engine::GameObject> view;  // label "Text", frame "frame"
    std::string pCoinDesFB = "Prefabs/Pcoin/PCoinTint";
    std::weak_ptr<engine::GameObject> pCoinDesUI;

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    // The label shows the balance as float text ("12", "12.5").
    void updateNum(float num);
    // Moves the widget to local x (y kept, z 0).
    void setPosX(float x);
    void showUI(bool b);
    void showDescription();
    void hideDescription();

    engine::Text* numTxt();
};

}  // namespace pibo
