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

    std::weak_ptr<engine::GameObject> switchGO;  // the switcher panel
    SwitchBGController* controller = nullptr;

    void serialize(engine::FieldBinder& b) override;

    // Sets up the controller afresh, which shows the saved background.
    void Init();
    // The time-of-day option is open from level 4 on; its icon says so.
    void SetupIcon(int level);
    // Shows the saved background as the level allows.
    void restoreBg(int level);
};

}  // namespace pibo
