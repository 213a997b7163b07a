#pragma once
#include <memory>
#include <vector>

#include "app/frame/MonoSington.h"
#include "engine/ui/Toggle.h"

namespace pibo {

// The settings menu of the main screen: its toggle and entries, re-login, reload and host screens.
class SettingManager : public MonoSington<SettingManager> {
public:
    std::weak_ptr<engine::Toggle> settingIcon;
    std::vector<std::weak_ptr<engine::GameObject>> settingContents;

    void serialize(engine::FieldBinder& b) override;
    void Init() {}
    void SwitchSettingStatus(bool isOn);
    void showUI(bool show);
    void ReLoginBtn();
    void ReLoadScene();
    void InterruptFromLogin();
    void SwitchInterface(int pos);
};

}  // namespace pibo
