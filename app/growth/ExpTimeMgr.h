#pragma once
#include <functional>
#include <memory>

#include "app/frame/MonoSington.h"
#include "engine/ui/Text.h"

namespace pibo {

// The final-form experience period. While the manager is in the scene the period runs: the
// feeding widget stays hidden. It removes itself when the period is over.
class ExpTimeMgr : public MonoSington<ExpTimeMgr> {
public:
    static constexpr double kPeriodSeconds = 259200;  // three days
    // Where the level and coin widgets go once the countdown has left the head-up display.
    static constexpr float kLevelWidgetX = -140;
    static constexpr float kCoinWidgetX = 74;

    std::weak_ptr<engine::GameObject> subExp;  // the detail panel: "day", "hour", "min"
    std::weak_ptr<engine::Text> percent;
    std::weak_ptr<engine::Text> dayText, hourText, minText, totalText;
    bool isExping = true;

    void serialize(engine::FieldBinder& b) override;
    void onEnable() override;
    // With the period running, fetches the remaining time and then calls `action`.
    void Init(std::function<void()> action);
    void GetExpTimeFromServer(std::function<void()> action);
    void TimeCount(double time);
    void DisplaySub();
    void CloseSub();
    void showUI(bool b);

private:
    engine::FrameTask GetExpTimeIE(std::function<void()> action);
    engine::FrameTask TimeCountIE(double t);
    void findLabels();
    void show(double t);
    void backToLevelOne();
    void periodOver();
    engine::TaskHandle countdown_;
    // The countdown's last tick, to go on from when the object comes back after being hidden.
    double lastT_ = 0;
    double lastTickAt_ = 0;
    bool counting_ = false;
};

}  // namespace pibo
