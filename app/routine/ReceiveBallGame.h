#pragma once
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Resources.h"
#include "engine/task/FrameTask.h"
#include "engine/tween/Sequence.h"

namespace engine {
class GameObject;
class Rigidbody;
}  // namespace engine

namespace pibo {

// The catching game Pibo offers by itself: after the child pays a coin, Pibo throws balls one at
// a time and the child taps each before it lands. Ten catches within the game's time win.
class ReceiveBallGame : public engine::Component {
public:
    static constexpr double kGameSeconds = 100;
    static constexpr int kWinScore = 10;
    static constexpr int kFastScore = 8;  // from this catch on the balls fly faster
    static constexpr double kBallAnimDur = 2.5;
    static constexpr double kFastBallAnimDur = 1.5;
    static constexpr double kMotionInterval = 0.5;  // from a ball's end to the next throw
    static constexpr float kBallRadius = 1;         // of the catching sphere, in the ball's own units

    engine::Prefab BallFB;
    engine::Prefab PlayBallInquiryUIFB;
    engine::Prefab PlayBallEndUIFB;
    std::weak_ptr<engine::GameObject> ballContainer;
    std::weak_ptr<engine::Rigidbody> playerRootRigidbody;
    std::weak_ptr<engine::GameObject> sceneryFloor;
    std::weak_ptr<engine::GameObject> UI;
    // The throw by level (index level - 1): the motion's length, when the ball leaves the hand,
    // the motion's speed and where the ball sits in the holder.
    std::vector<float> motionDurs;
    std::vector<float> motionForceTimings;
    std::vector<float> playerMotionSpeeds;
    std::vector<engine::Vec3> ballPosInHolders;

    bool running = false;
    int score = 0;
    double ballAnimDur = kBallAnimDur;
    double motionDur = 0;
    double motionForceTiming = 0;
    double playerMotionSpeed = 1;
    double motionInterval = kMotionInterval;
    engine::Vec3 ballPosInHolder;
    std::weak_ptr<engine::GameObject> ballHolder;
    std::weak_ptr<engine::GameObject> curBall;  // the ball thrown last

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    // Pibo asks whether the child wants to play.
    void work();
    // A tap during the game: catches the ball under the finger, if any.
    void onTap();
    void onClose();
    // Ends the game's scene: Pibo, the floor, the HUD and the gestures as before, no balls.
    void stopGame();

    // The dialogs' and the game panel's buttons.
    void onInquiryYes();
    void onInquiryNo();
    void onPromptClose();
    void onCloseBtn();
    void onEndYes();

    bool playing() const { return gameTask_.isRunning(); }
    engine::GameObject* inquiryView() const;
    engine::GameObject* endView() const;

private:
    engine::FrameTask gameIE();
    engine::FrameTask recordGameIE(int finalScore);
    engine::FrameTask coinAnswerIE(engine::TaskHandle coin, std::shared_ptr<bool> answered);
    void coinRefused(const std::string& why);
    void prepareScene();
    void throwBall();
    void launch(std::weak_ptr<engine::GameObject> ball);
    void landed(std::weak_ptr<engine::GameObject> ball);
    void won();
    void lost();
    void openEnd(const std::string& text, bool win);
    void showScore();
    void setStatus(bool show);
    // The balls in the holder and in the container.
    std::vector<engine::GameObject*> balls() const;
    engine::GameObject* ensureViews();
    engine::GameObject* find(const std::weak_ptr<engine::GameObject>& root, const char* path) const;
    engine::GameObject* model() const;
    int level_ = 1;
    int throws_ = 0;

    std::weak_ptr<engine::GameObject> inquiry_;
    std::weak_ptr<engine::GameObject> end_;
    engine::TaskHandle gameTask_;
    engine::TaskHandle coinTask_;
    engine::Sequence throwSeq_;
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace pibo
