#pragma once
#include <random>
#include <string>
#include <vector>

#include "app/character/AdvInputType.h"
#include "app/frame/Sington.h"
#include "engine/task/FrameTask.h"

namespace engine {
class GameObject;
}

namespace pibo {

// What Pibo does when the child touches, taps, swipes, long-presses or shakes it: a motion and a
// short line for each input kind, the head-tap series, and the tap-down after too many triple
// taps, which lays Pibo down until the child awakens it.
class Player_Body_Collider_Controller : public Sington<Player_Body_Collider_Controller> {
public:
    // A head tap this long after the first of its series ends the series.
    static constexpr double kSeriesSeconds = 4;
    // From falling down to the awakening popup.
    static constexpr double kLyingSeconds = 4.5;
    // The triple taps in a series beyond which Pibo falls down.
    static constexpr int kTapDownAfter = 7;
    static constexpr const char* kFallDownTalk = "小朋友，小P倒下了，不跟你做朋友了。";

    int count = 0;            // head taps in the current series
    double countTime = 0;     // clock time of the first head tap of the series
    double internalTime = 0;  // seconds from the first head tap of the series to the latest

    // The one entry point of every input kind.
    void GetOverSceneObject(AdvInputType advIptType);

    // Shows the current model's expression rig (isHead 0) or body rig (non-zero); the model or null.
    engine::GameObject* SwitchPiboStatus(int isHead);
    engine::GameObject* SwitchPibo(int isHead) { return SwitchPiboStatus(isHead); }

    void onConTap();
    void onSwipeHori();
    void onSwipeUp();
    void onLongPress();
    // The triple-tap motion for the level and the series count.
    static std::string getConTapAnim(int level, int count);
    // Pibo lies down saying `talk`; the awakening popup follows.
    void playFallDownAnim(const std::string& talk);
    void rotClearToZeroOnConTap();
    // The child pressed the awakening button.
    void onAwaken();

private:
    void onTap();
    void onHeadTap();
    void onShake();
    void stopActivities();
    void showAwakening();

    static void say(const std::string& line);
    static int level();
    // The expression rig (child 0) or body rig (child 1) of the current model, shown; null when
    // there is no model.
    engine::GameObject* rig(int isHead);
    // Uniform in 0..n-1 (0 for n < 1).
    int pick(int n);
    // The motions started here on the expression rig, so that the fall-down can end them.
    void track(engine::TaskHandle h);
    void stopTrackedMotions();

    std::vector<engine::TaskHandle> motions_;
    int awakenListener_ = 0;  // onAwaken on the awakening popup while Pibo lies
    bool fallen_ = false;     // laid down by triple taps, until the awakening
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace pibo
