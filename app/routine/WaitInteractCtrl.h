#pragma once
#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/task/FrameTask.h"

namespace pibo {

// Asks the backend what Pibo does when the child leaves it alone, and starts that: a line with a
// movement, or an activity. Every handler re-arms the idle timer when its interaction is over.
class WaitInteractCtrl : public engine::Component {
public:
    using Json = nlohmann::ordered_json;

    int level = 1;                                   // the child's level when the timer last fired
    std::weak_ptr<engine::GameObject> curPlr;        // the model of that level, looked up each time
    std::weak_ptr<engine::GameObject> psychQueCtrl;  // the questionnaire's object
    std::weak_ptr<engine::GameObject> webGameCtrl;   // the web mini-games' object

    void serialize(engine::FieldBinder& b) override;

    // The timer fired: the request follows 7, 8 or 9 seconds later.
    void waitInteract();
    void reqData();
    void cancelReqData();
    // A reply the voice conversation fetched: kinds 0 to 4 only.
    void interact(const Json& reply);
    // Asks the backend for the interaction of `condition` ("1_1" exercise, "1_2" homework, "1_3"
    // reading, "2_1" a story, ...), the way the voice conversation does for a keyword, and runs
    // it through WaitInteractMgr.interact.
    void requestInteract(const std::string& condition);

    void onMentalWarning(const Json& details);
    void onSpecificTime(const Json& details);
    void onStoryMode(const Json& details);
    void onRandomCorpus(const Json& details);
    void onMiniGame(const Json& details);
    void onDoMagic();
    // Pibo's movement while it says a line, by level.
    void corpusMovement();

    // Which delay waitInteract() drew last (seconds until the request).
    int lastRequestDelay() const { return lastDelay_; }

private:
    engine::FrameTask reqDataIE();
    engine::FrameTask getInteractIE(std::string condition);
    // Runs the handler of `type`; false when no row of the table matches.
    bool dispatch(int type, const Json& details, bool idleRequest);
    void sayLine(const Json& details);
    void rearm(int delay);
    engine::GameObject* model();

    std::mt19937 rng_{std::random_device{}()};
    int lastDelay_ = 0;
};

}  // namespace pibo
