#pragma once
#include "app/routine/TimedActivityCtrl.h"

namespace pibo {

// Homework: Pibo at a screen (and from level 2 at a keyboard on a stool), typing.
class DoHomeworkCtrl : public TimedActivityCtrl {
public:
    std::weak_ptr<engine::GameObject> HomeworkObj;  // "screenObj", "stool", "keyboard"

    void serialize(engine::FieldBinder& b) override;

protected:
    const char* statusText() const override { return "做作业中"; }
    const char* completionLine() const override { return "DoHomeworkCtrl>>>写作业完成"; }
    void begin() override;
    engine::FrameTask run() override;
    void restoreAfterCompletion() override { restore(); }
    void restoreAfterStop() override { restore(); }

private:
    void restore();
};

}  // namespace pibo
