#pragma once
#include <memory>

#include <nlohmann/json.hpp>

#include "app/frame/IdleClock.h"
#include "app/frame/MonoSington.h"

namespace pibo {

class PsychQueCtrl;
class WaitInteractCtrl;
class TakeExerciseCtrl;
class DoHomeworkCtrl;
class ReadBookCtrl;
class ListenStoryCtrl;
class ReceiveBallGame;

// The idle-interaction timer: when the child leaves Pibo alone, the timer fires and the backend is
// asked what Pibo does next. Panels and activities block it while they need the child.
class WaitInteractMgr : public MonoSington<WaitInteractMgr>, public IdleClock {
public:
    using Json = nlohmann::ordered_json;

    std::weak_ptr<engine::GameObject> waitInteractCtrl;  // the object of the request and dispatch component
    std::weak_ptr<TakeExerciseCtrl> takeExerciseCtrl;
    std::weak_ptr<DoHomeworkCtrl> doHomeworkCtrl;
    std::weak_ptr<ReadBookCtrl> readBookCtrl;
    std::weak_ptr<ListenStoryCtrl> listenStoryCtrl;
    std::weak_ptr<engine::GameObject> psychQueCtrl;     // the questionnaire's object
    std::weak_ptr<engine::GameObject> receiveBallGame;  // the object of the ball game
    // While true, requests to arm the timer are ignored.
    bool block = false;

    void serialize(engine::FieldBinder& b) override;

    // Arms the timer, but only outside voice mode.
    void askToInvokeWaitInteract(int delay) override;
    // Unless blocked, replaces any pending shot with one `delay` seconds from now.
    void invokeWaitInteractFun(int delay);
    // The timer's target.
    void waitInteract();
    // Drops a pending shot and a pending request delay, in every game state.
    void cancelWaitInteractFun() override;
    // Sets the block flag, but only outside voice mode.
    void askToSetBlock(bool b) override;
    // An interaction the voice conversation asked the backend for.
    void interact(const Json& reply);
    // Stops whatever activity runs.
    void stopInAnyTime();

    // The activities' running queries and stops.
    bool exercising() const;
    void stopExercise();
    bool doingHomework() const;
    void stopHomework();
    bool readingBook() const;
    void stopReadBook();
    bool psychQueRunning() const;
    // Closes the questionnaire without re-arming (it is still reported).
    void stopPsychQue();
    bool listeningStory() const;
    void stopListenStory();
    bool playingBall() const;
    bool doingMagic() const;
    // Homework, reading, exercise, a story or a magic show is on: no idle interaction meanwhile.
    bool activityRunning() const;
    void stopTheMagic();

    WaitInteractCtrl* ctrl() const;
    PsychQueCtrl* psychQue() const;
    ReceiveBallGame* ballGame() const;
};

}  // namespace pibo
