#pragma once
#include <functional>
#include <memory>
#include <string>

#include "app/frame/MonoSington.h"
#include "engine/core/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiEvent.h"

namespace pibo {

// The popup that asks the child to wake Pibo after it fell down. Its button ("btn_yes") takes
// the popup down and tells the listeners.
class AwakeningCtrl : public MonoSington<AwakeningCtrl> {
public:
    static constexpr const char* kDefaultTalk =
        "哎呀，躺着也中枪，你的朋友小P需要重新唤醒，\n现在点击唤醒按钮来唤醒小P吧。";

    engine::Prefab ViewFB;
    std::weak_ptr<engine::GameObject> view;
    std::weak_ptr<engine::Button> okBtn;
    std::string talk = kDefaultTalk;

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    // Shows the popup with `text` (the default text without one) and speaks it.
    void show();
    void show(const std::string& text);
    // Listeners of the button; the id removes one again.
    int OnComplete(std::function<void()> action);
    void Remove_OnComplete(int id);
    // The button's click, bound by name in the popup's template.
    void onOkClick();

    bool isShowing() const;

private:
    engine::GameObject* ensureView();
    engine::UiEvent<> evt;
};

}  // namespace pibo
