#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/character/SimpleTouchController.h"
#include "app/character/SimpleTouchController_2.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {
class Rigidbody;
}

namespace pibo {

class MiniPlayerInfoPanel;

// The roaming character: walks with the left stick, turns and moves the camera pivot with the
// right one on every physics step, spends stamina while walking and recovers it standing, and
// notes the centre zone it enters. Roaming is switched on and off by the child; while it is
// off the character stands at home and nothing is spent.
class PlayerMoveController : public engine::Component {
public:
    std::weak_ptr<SimpleTouchController> leftController;
    std::weak_ptr<SimpleTouchController_2> rightController;
    std::weak_ptr<engine::GameObject> headTrans;            // the camera pivot
    std::weak_ptr<engine::GameObject> NowPlayer;            // the visible model
    std::vector<std::weak_ptr<engine::GameObject>> showUI;  // the roaming views, shown while roaming
    int sceneIndex = 0;
    bool isCostMp = true;

    float speedMovements = 5;
    float speedContinuousLook = 100;
    float speedProgressiveLook_x = 200;
    float speedProgressiveLook_y = 5;
    bool continuousRightController = true;

    float dir = 1;
    float disorderDir = 1;
    float standstillTime = 0;
    float moveTime = 0;
    float mpUpdateInterval = 0;

    // The name of the last centre zone entered.
    static std::string placeName;

    // The scene's controller (searched on first use, and again after it has gone).
    static PlayerMoveController* Instance();

    void serialize(engine::FieldBinder& b) override;
    void start() override;
    void fixedUpdate() override;
    void onTriggerEnter(engine::Component* other) override;
    void onTriggerExit(engine::Component* other) override;

    // On: the roaming views show and the sticks steer; off: home again, views hidden.
    void SwitchRoaming(bool on);
    bool roaming() const { return roaming_; }

    void ToHome();
    void ToMaintanceRoom();
    void ToGround();
    void scaleSpeed(float mul);
    void disorderMove(bool b, float mul);
    void resetMove();
    void setContinuousRightController(bool on) { continuousRightController = on; }
    void RightController_TouchEvent(float x, float y);

    // The stamina after a period: standing counts three times its seconds, walking subtracts its
    // seconds; exactly -1 (the "leave it" value of a write) becomes 0.
    static float nextMp(float standstill, float move, float mp);

private:
    void aim(float x, float y, float step);
    void face(engine::Vec2 v, float step);
    void costMp();
    bool walking() const;
    void reportVisit(const std::string& place);
    void resetFollowCam();
    MiniPlayerInfoPanel* miniPlayerInfoPanel();
    engine::Rigidbody* body();

    bool roaming_ = false;
    std::weak_ptr<engine::GameObject> mini_;
};

}  // namespace pibo
