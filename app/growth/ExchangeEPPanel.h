/*
 * Declares the exchange panel: scene references filled through serialize, click methods that
 * change the amount or start a purchase, and the private steps of that purchase. The steps that
 * may outlast the panel are static and take a weak handle instead of this.
 */
#pragma once
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/task/FrameTask.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace pibo {

class EPPanel;

// The coin exchange: one coin buys one point of roaming energy, 10 to 100 at a time.
class ExchangeEPPanel : public engine::Component {
public:
    std::weak_ptr<engine::Text> pCoin;
    std::weak_ptr<engine::Text> quantityDesc;
    // Can be pressed only while the player has energy, or after a purchase has gone through.
    std::weak_ptr<engine::Button> returnBtn;
    std::weak_ptr<engine::Button> exchangeBtn;
    std::weak_ptr<engine::GameObject> tipObj;
    std::weak_ptr<engine::GameObject> promptView;
    std::weak_ptr<engine::Text> promptText;
    std::weak_ptr<engine::GameObject> getpcoinView;
    // The click methods move it in tens and keep it from 10 to 100.
    float quantity = 10;

    // The scene's panel ("CharacterPrefab/Canvas/ExchangeEPPanel"), hidden or not.
    static ExchangeEPPanel* Find();

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    void show();
    void hide();
    void onIncreaBtnClick();
    void onDecreaBtnClick();
    void onExchangeBtnClick();
    void showPrompt(const std::string& text);
    void onPromptOkBtnClick();
    void onGetpcoinBtnClick();
    void onGetpcoinCloseBtnClick();
    void onGetpcoinAppBtnClick();
    void onReturnBtnClick();

    // q, " P币兑换 ", q, " EP".
    static std::string quantityText(float q);

private:
    void updateQuantity();
    static ExchangeEPPanel* alive(const std::weak_ptr<engine::Component>& self);
    static void grantEnergy(const std::weak_ptr<engine::Component>& self, float q);
    // `done` is shared with the request's success callback and read once the request has ended; an
    // empty `prompt` reopens the button silently.
    engine::FrameTask reopenAfterFailure(engine::TaskHandle request, std::shared_ptr<bool> done, std::string what,
                                         std::string prompt);
    void stopBlink();
    EPPanel* epPanel();
    // Held as the base type that weak() returns; epPanel() casts it back.
    std::weak_ptr<engine::Component> epPanel_;
    engine::Tween blink_;
};

}  // namespace pibo
