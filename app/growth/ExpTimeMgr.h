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

    std::weak_ptr<engine::GameObject> subExp;  // the detail panel: "day", "hour", "min"
    std::weak_ptr<engine::Text> percent;
    std::weak_ptr<engine::Text> dayText, hourText, minText, totalText;
    bool isExping = true;

    void serialize(engine::FieldBinder& b) override;
    // With the period running, fetches the remaining time and then calls `action`.
    void Init(std::function<void()> action);
    void GetExpTimeFromServer(std::function<void()> action);
    void TimeCount(double time);
    void showUI(bool b);

private:
    engine::FrameTask GetExpTimeIE(std::function<void()> action);
    engine::FrameTask TimeCountIE(double t);
    void show(double t);
    void periodOver();
    engine::TaskHandle countdown_;
};

}  // namespace pibo
