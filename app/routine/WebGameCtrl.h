#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Resources.h"
#include "engine/task/FrameTask.h"

namespace pibo {

// A web mini-game that Pibo offers for one coin: the question dialog, then the game's page in
// the "webgame" panel over the scene until the child closes it.
class WebGameCtrl : public engine::Component {
public:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kGamePaths[] = {"/minigames/climb/", "/minigames/onedraw/",
                                                 "/minigames/basketball_pibo/"};

    engine::Prefab InquiryUIFB;                 // the question dialog's template
    std::weak_ptr<engine::GameObject> UI;       // holds "statedisplay" and the panel "webgame"
    std::weak_ptr<engine::GameObject> inquiry;  // the dialog, made at start
    std::weak_ptr<engine::GameObject> webView;  // while a game is open
    std::string gameName;
    std::string url;
    engine::TaskHandle coinTask;

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    // The idle interaction's "details": asks the child whether to play.
    void work(const Json& details);
    bool running() const { return running_; }
    void onClose();

    // The controls.
    void onYesClick();
    void onNoClick();
    void onPromptCloseClick();
    void onCloseClick();

private:
    engine::GameObject* ensureInquiry();
    void startGame();
    void stopGame();
    void spendCoin();
    void closeView();
    engine::FrameTask watchCoinIE(engine::TaskHandle coin, std::shared_ptr<bool> settled);
    void onCoinSpent();
    void onCoinRefused(const std::string& msg);
    engine::TaskHandle coinWatch_;
    bool running_ = false;
};

}  // namespace pibo
