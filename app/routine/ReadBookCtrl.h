#pragma once
#include "app/routine/TimedActivityCtrl.h"

namespace pibo {

// Reading: Pibo seated at a desk (from level 2 on a stool) for 100 seconds.
class ReadBookCtrl : public TimedActivityCtrl {
public:
    std::weak_ptr<engine::GameObject> readBookObj;  // "Set" (the desk) and "stool"

    void serialize(engine::FieldBinder& b) override;

protected:
    const char* statusText() const override { return "看书中"; }
    const char* completionLine() const override { return "ReadBookCtrl>>>看书完成"; }
    engine::FrameTask run() override;
    void restoreAfterCompletion() override;
    void restoreAfterStop() override;
};

}  // namespace pibo
