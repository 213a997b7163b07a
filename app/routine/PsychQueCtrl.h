#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Resources.h"
#include "engine/task/FrameTask.h"

namespace pibo {

// The mental-health questionnaire: a web page in a frame over the scene with the app's own close
// button. Every stop is reported to the backend.
class PsychQueCtrl : public engine::Component {
public:
    engine::Prefab UIFB;                      // the frame, with "closebtn" and the area "rect"
    std::weak_ptr<engine::GameObject> frame;  // while open
    std::weak_ptr<engine::GameObject> webView;
    std::string qid;

    void serialize(engine::FieldBinder& b) override;

    // Opens the questionnaire page `url` (which carries the login token) for questionnaire `qid`.
    void work(const std::string& url, const std::string& qid);
    bool running() const { return running_; }
    // Closes it; re-arms idle interaction at once when asked. Reports the questionnaire.
    void doStop(bool continueToWaitInteract);
    // The frame's close button; with no questionnaire open there is nothing to close or report.
    void onCloseClick() {
        if (running_) doStop(true);
    }

private:
    engine::FrameTask recordIE(std::string qid);
    bool running_ = false;
};

}  // namespace pibo
