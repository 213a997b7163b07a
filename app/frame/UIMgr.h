#pragma once
#include <memory>

#include "app/frame/MonoSington.h"
#include "engine/ui/RectTransform.h"

namespace pibo {

// The main screen's head-up display: the two decorative bars, the display switch used while
// activities run, and the habit badge.
class UIMgr : public MonoSington<UIMgr> {
public:
    std::weak_ptr<engine::RectTransform> topBarBG;
    std::weak_ptr<engine::RectTransform> bottomBarBG;
    // The display's parts, shown and hidden in this order.
    std::weak_ptr<engine::GameObject> energonCtrl;
    std::weak_ptr<engine::GameObject> simplePlayerInfo;
    std::weak_ptr<engine::GameObject> expTimeDisplay;  // may be absent
    std::weak_ptr<engine::GameObject> pcoinCtrl;

    void serialize(engine::FieldBinder& b) override;
    void start() override;
    void showUIForWaitInteract(bool show);
    void setupHabitIcon(int count);
};

}  // namespace pibo
