#pragma once
#include <string>
#include <vector>

#include "app/routine/TimedActivityCtrl.h"

namespace pibo {

class TakeExerciseMusVisCtrl;

// Exercise: Pibo runs through its level's motions in a shuffled order to the exercise music,
// cheering itself on, while the lamps, fireworks and light pulse follow the music's beats.
class TakeExerciseCtrl : public TimedActivityCtrl {
public:
    struct ConfigItem {
        std::string animName;
        float dur = 0;
    };

    std::weak_ptr<engine::GameObject> takeExerciseObj;  // the light-show props
    std::weak_ptr<TakeExerciseMusVisCtrl> takeExerciseMusVisCtrl;
    std::vector<ConfigItem> level1Config, level2Config, level3Config, level4Config, level5Config;
    std::vector<ConfigItem> config;  // the list in use
    std::vector<std::string> startTexts;
    std::vector<std::string> texts;

    TakeExerciseCtrl();
    void serialize(engine::FieldBinder& b) override;

protected:
    const char* statusText() const override { return "锻炼中"; }
    const char* completionLine() const override { return "TakeExerciseCtrl>>>锻炼完成"; }
    bool saysText() const override { return false; }
    void begin() override;
    engine::FrameTask run() override;
    void restoreAfterCompletion() override;
    void restoreAfterStop() override;
};

}  // namespace pibo
