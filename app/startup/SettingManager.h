#pragma once
#include <memory>
#include <vector>

#include "app/frame/MonoSington.h"
#include "app/frame/SettingIcons.h"
#include "engine/ui/Toggle.h"

namespace pibo {

// The settings menu of the main screen: its toggle and entries, re-login, reload and host screens.
class SettingManager : public MonoSington<SettingManager>, public SettingIcons {
public:
    std::weak_ptr<engine::Toggle> settingIcon;
    std::vector<std::weak_ptr<engine::GameObject>> settingContents;

    void serialize(engine::FieldBinder& b) override;
    void Init() {}
    void SwitchSettingStatus(bool isOn);
    void showUI(bool show) override;
    void ReLoginBtn();
    void ReLoadScene();
    void InterruptFromLogin();
    // The confirmation panel's "no": the panel goes and the settings stay closed.
    void CancelInterrupt();
    void SwitchInterface(int pos);

private:
    // The confirmation panel: the last child until it is first put into the popup layer.
    engine::GameObject* confirmPanel();
    std::weak_ptr<engine::GameObject> confirm_;
};

}  // namespace pibo
