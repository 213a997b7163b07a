#pragma once
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/task/FrameTask.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"

namespace pibo {

// The energy-block shop: a view where the child types how many blocks to buy with coins.
class BuyEnergonCtrl : public engine::Component {
public:
    std::weak_ptr<engine::Button> openBtn;
    std::string ViewFB = "Prefabs/BuyEnergonView";      // "content" with "closeBtn", "buyBtn", "InputField"
    std::string PopBarFB = "Prefabs/BuyEnergonPopBar";  // "suc_txt" and "fail_txt"
    std::weak_ptr<engine::GameObject> view;
    std::weak_ptr<engine::GameObject> content;
    std::weak_ptr<engine::Button> closeBtn;
    std::weak_ptr<engine::Button> buyBtn;
    std::weak_ptr<engine::InputField> numInput;

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    void onOpenBtnClick();
    void onCloseBtnClick();
    void onBuyBtnClick();

private:
    bool makeView();
    void showResultBar(bool success);
    engine::FrameTask resultBarIE(std::weak_ptr<engine::GameObject> barRef);
    engine::FrameTask reqBuyIE(std::string num);
};

}  // namespace pibo
