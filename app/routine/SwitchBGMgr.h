#pragma once
#include <memory>

#include "app/frame/MonoSington.h"
#include "app/routine/SwitchBGController.h"

namespace pibo {

// The background switcher: entry points and its panel.
class SwitchBGMgr : public MonoSington<SwitchBGMgr> {
public:
    static constexpr const char* kTimeOfDayIcon = "SwitchFrame/SwitchBGIconPanel/content/4";
    static constexpr const char* kIconSprite = "Textures/SwitchBG/icons/4";
    static constexpr const char* kLockedIconSprite = "Textures/SwitchBG/icons/4_lock";
    static constexpr int kTimeOfDayLevel = 4;  // the time-of-day sky opens at this level
    static constexpr int kSwitchSound = 16;

    std::weak_ptr<engine::GameObject> switchGO;  // the switcher panel
    SwitchBGController* controller = nullptr;

    void serialize(engine::FieldBinder& b) override;

    // Sets up the controller afresh, which shows the saved background.
    void Init();
    // The time-of-day option is open from level 4 on; its icon says so.
    void SetupIcon(int level);
    // Shows the saved background as the level allows.
    void restoreBg(int level);
    // An option of the panel: shows that background without saving it; the time-of-day option
    // (from level 4) picks the sky of the device's hour and saves at once.
    void SwitchBG(int bgIndex);
    // The time-of-day sky `type` (1 to 3) for `bgIndex`, saved.
    void SwitchBG(int bgIndex, int type);
    // The panel's confirm control: saves the shown background and closes the panel.
    void UpdateBG();
    int getIndex() const;
    void TurnOnSwitchInterface();
    void TurnOffSwitchInterface();

private:
    bool ready(const char* what) const;
};

}  // namespace pibo
