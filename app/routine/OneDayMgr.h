#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/routine/HolidayConfig.h"
#include "app/routine/SchoolDayConfig.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/task/FrameTask.h"

namespace engine {
class AudioSource;
}

namespace pibo {

// The day schedule: asks the calendar service for the time and the kind of day, lets Pibo say
// the line of the current time slot in a typed-out text box and, where the slot allows it, hands
// over to the task guide.
class OneDayMgr : public engine::Component {
public:
    bool enableControl = true;
    std::weak_ptr<engine::GameObject> txtBox;  // child "text" is the label
    std::weak_ptr<engine::GameObject> audioSource;
    SchoolDayConfig schoolDayConfig;
    HolidayConfig holidayConfig;

    // The scene's day manager (searched once, and again after it has gone).
    static OneDayMgr* getActiveInst();

    void serialize(engine::FieldBinder& b) override;

    void run();
    engine::TaskHandle getTime();
    // Slot choice for the instant `unixSeconds`, read on the clock of UTC+8.
    void checkTime(long long unixSeconds);
    void checkTimeForHoliday(long long unixSeconds);
    void showTxtBox(const std::vector<std::string>& lines,
                    const std::vector<std::shared_ptr<engine::AudioClip>>& clips);
    void showTxtBox(const std::string& line, std::shared_ptr<engine::AudioClip> clip);
    void doNext();
    void handleTaskGuide();
    bool canExplore() const { return canExplore_; }

    // The slot tables: the lines of time of day `t` (hours * 100 + minutes) and whether the child
    // may go exploring then.
    DayLines schoolDaySlot(int t, bool& explore) const;
    DayLines holidaySlot(int t) const;
    // Hours * 100 + minutes of `unixSeconds` in UTC+8.
    static int timeOfDay(long long unixSeconds);

private:
    engine::FrameTask getTimeIE();
    engine::FrameTask showTxtBoxIE(std::string line, std::shared_ptr<engine::AudioClip> clip);
    void showIntro();
    std::string schoolAsset_ = "SchoolDayConfig";
    std::string holidayAsset_ = "HolidayConfig";
    bool canExplore_ = true;
    engine::TaskHandle box_;
};

}  // namespace pibo
