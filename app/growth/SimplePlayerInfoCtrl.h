#pragma once
#include <memory>

#include "app/frame/MonoSington.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace pibo {

// The level widget of the main screen: the level number and the progress bar to the next level.
class SimplePlayerInfoCtrl : public MonoSington<SimplePlayerInfoCtrl> {
public:
    std::weak_ptr<engine::GameObject> view;

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    // Shows level `lv` and fills the bar to `prog` (0..1) in one second.
    void updateLv(int lv, float prog);
    // Moves the widget to local x (y kept, z 0).
    void setPosX(float x);
    void showUI(bool b);

    engine::Text* lvTxt();
    engine::Image* bar();

private:
    bool shown_ = false;
};

}  // namespace pibo
