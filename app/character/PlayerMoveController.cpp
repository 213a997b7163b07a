/*
 * Drives the roaming character one physics step at a time: the right stick turns the body and
 * shifts the camera pivot, the left one moves the body and turns the visible model. Walking and
 * standing time are totalled and settled into stamina about every five seconds, and the reply sets
 * the signed factor dir that scales or reverses later movement. Trigger callbacks record centre
 * zones and clear zone views. Switching roaming zeroes the totals and blocks or releases the idle
 * interaction; switching it off also sends the character home.
 */
#include "app/character/PlayerMoveController.h"

#include <algorithm>
#include <cmath>

#include "app/frame/IdleClock.h"
#include "app/growth/MiniPlayerInfoPanel.h"
#include "app/growth/PlayerInfo.h"
#include "app/routine/OneDayMgr.h"
#include "app/routine/TaskInfoExtra.h"
#include "engine/anim/Animator.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/physics/Rigidbody.h"

namespace pibo {

using engine::Vec3;

std::string PlayerMoveController::placeName;

namespace {

// Held weakly, so the cache never keeps a destroyed controller alive and the lookup can tell when
// to search again.
std::weak_ptr<PlayerMoveController>& registered() {
    static std::weak_ptr<PlayerMoveController> r;
    return r;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::string sceneName() { return engine::Engine::current().scenes().activeSceneName(); }

// A missing player, missing data or a value that does not read as a number all count as 0 stamina.
float playerMp() {
    auto* info = PlayerInfo::Instance();
    auto* data = info ? info->playerData() : nullptr;
    auto v = data ? engine::lenientNumber(engine::Json(data->mp)) : std::nullopt;
    return v ? static_cast<float>(*v) : 0;
}

// With a physics step of 0.02 s this allows a turn of at most 6 degrees per step.
constexpr float kFacingDegreesPerSecond = 300;

}  // namespace

PlayerMoveController* PlayerMoveController::Instance() {
    if (auto* p = engine::alive(registered())) return p;
    auto* eng = engine::Engine::currentOrNull();
    if (!eng) return nullptr;
    auto* found = eng->scenes().findObjectOfType<PlayerMoveController>(true);
    if (found) registered() = std::static_pointer_cast<PlayerMoveController>(found->shared_from_this());
    return found;
}

// The speed settings and the continuous-look flag are not bound, so they start from the defaults
// in the class whatever the scene data says.
void PlayerMoveController::serialize(engine::FieldBinder& b) {
    b("leftController", leftController)("rightController", rightController)("headTrans", headTrans);
    b("NowPlayer", NowPlayer)("showUI", showUI)("sceneIndex", sceneIndex)("isCostMp", isCostMp);
}

void PlayerMoveController::start() {
    if (auto* right = engine::alive(rightController)) {
        // The stick may outlive this controller; the weak reference turns a late touch into a
        // no-op.
        std::weak_ptr<Component> self = weak();
        right->TouchEvent = [self](float x, float y) {
            if (auto s = self.lock()) static_cast<PlayerMoveController*>(s.get())->RightController_TouchEvent(x, y);
        };
    }
}

engine::Rigidbody* PlayerMoveController::body() { return gameObject()->getComponent<engine::Rigidbody>(); }

MiniPlayerInfoPanel* PlayerMoveController::miniPlayerInfoPanel() {
    if (!engine::alive(mini_))
        if (auto* o = engine::Engine::current().scenes().findByName("MiniPlayerInfoPanel", true)) mini_ = o->weak();
    auto* o = engine::alive(mini_);
    return o ? o->getComponent<MiniPlayerInfoPanel>() : nullptr;
}

// Repeating the current state does nothing, so the totals of a running period are not lost and the
// character is not sent home twice.
void PlayerMoveController::SwitchRoaming(bool on) {
    if (on == roaming_) return;
    roaming_ = on;
    standstillTime = moveTime = mpUpdateInterval = 0;
    for (auto& w : showUI)
        if (auto* o = engine::alive(w)) o->setActive(on);
    if (auto* panel = miniPlayerInfoPanel()) {
        panel->gameObject()->setActive(on);
        auto* info = PlayerInfo::Instance();
        if (on && info && info->playerData()) panel->updateView(*info->playerData());
    }
    // Roaming takes the child's attention: no idle interaction meanwhile.
    if (auto* wait = IdleClock::Current()) {
        wait->askToSetBlock(on);
        if (on)
            wait->cancelWaitInteractFun();
        else
            wait->askToInvokeWaitInteract(0);
    }
    if (!on) ToHome();
    engine::Log::log("PlayerMoveController>>> roaming ", on ? "on" : "off");
}

// The standing total arrives already tripled by fixedUpdate. Two seconds standing and three
// walking from 50 give 6 - 3 + 50 = 53.
float PlayerMoveController::nextMp(float standstill, float move, float mp) {
    float v = standstill - move + mp;
    return v == -1 ? 0 : v;
}

void PlayerMoveController::fixedUpdate() {
    if (!roaming_) return;
    const float step = static_cast<float>(engine::Engine::current().options().fixedStep);
    auto* left = engine::alive(leftController);
    auto* right = engine::alive(rightController);
    const engine::Vec2 walk = left ? left->GetTouchPosition() : engine::Vec2{};
    const engine::Vec2 turn = right ? right->GetTouchPosition() : engine::Vec2{};
    // With continuous look off, aiming comes from the stick's touch event instead.
    if (continuousRightController) aim(turn.x, turn.y, step);
    mpUpdateInterval += step;
    if (auto* rb = body()) {
        const engine::Mat3 rot = gameObject()->worldRotation();
        const Vec3 forward = rot * Vec3{0, 0, 1};
        const Vec3 rightDir = rot * Vec3{1, 0, 0};
        // Stick y moves along the body's forward axis and x along its right. Full forward at dir
        // 1, speed 5 and a 0.02 s step gives 0.1 units; a negative dir walks backwards.
        const Vec3 delta = (forward * walk.y + rightDir * walk.x) * (dir * speedMovements * step);
        rb->movePosition(rb->position() + delta);
    }
    // A dir of 0 counts as standing even with the stick pushed, since the character does not move.
    if ((walk.x == 0 && walk.y == 0) || dir == 0)
        standstillTime += 3 * step;
    else
        moveTime += step;
    // While isCostMp is off the totals keep growing and are settled together on the first step
    // after it is turned on.
    if (mpUpdateInterval >= 5 && isCostMp) costMp();
    face(walk, step);
}

// The totals are cleared before the request goes out, so time spent waiting for the reply belongs
// to the next period.
void PlayerMoveController::costMp() {
    mpUpdateInterval = 0;
    const float mp = nextMp(standstillTime, moveTime, playerMp());
    standstillTime = moveTime = 0;
    auto* info = PlayerInfo::Instance();
    if (!info) return;
    std::weak_ptr<Component> self = weak();
    info->actPointV2(-1, mp, -1, -1, -1, -1, [self, mp] {
        auto s = self.lock();
        if (!s || s->isDestroyed()) return;
        auto* me = static_cast<PlayerMoveController*>(s.get());
        auto* player = PlayerInfo::Instance();
        const bool disordered = player && player->getState() == PlayerState::DEYE_HIT;
        // Exhaustion comes first: at 0 or below the character slows to 0.3 even while disordered.
        // Otherwise a disordered player gets back the factor stored by disorderMove.
        if (mp <= 0)
            me->scaleSpeed(0.3f);
        else if (disordered)
            me->dir = me->disorderDir;
        else
            me->scaleSpeed(1);
        if (auto* panel = me->miniPlayerInfoPanel()) panel->updateMP(playerMp());
    });
}

// Without a camera pivot the body does not turn either. At x = 1 and a 0.02 s step the yaw grows
// by 200 * 0.02 = 4 degrees.
void PlayerMoveController::aim(float x, float y, float step) {
    auto* head = engine::alive(headTrans);
    if (!head) return;
    if (auto* rb = body()) {
        Vec3 r = rb->rotation();
        r.y += speedProgressiveLook_x * x * step;
        rb->moveRotation(r);
    }
    const float h = head->transform.localPosition.y - y * step * speedProgressiveLook_y;
    // A height outside -0.25 to 4 is dropped, not clamped, so the pivot stays at its last accepted
    // height.
    if (h >= -0.25f && h <= 4) head->transform.localPosition = {0, h, 0};
}

void PlayerMoveController::face(engine::Vec2 v, float step) {
    auto* model = engine::alive(NowPlayer);
    if (!model || v.x == 0 || v.y == 0) return;
    if (model->name().find('9') != std::string::npos)
        if (auto* anim = model->getComponent<engine::Animator>())
            anim->setFloat("state", std::fabs(v.x) + std::fabs(v.y), 0.01f, step);
    // Multiplying by dir makes the model face the way it really travels when the controls are
    // reversed; the check below keeps a zero direction out of atan2.
    const float dx = v.x * dir, dz = v.y * dir;
    if (dx == 0 && dz == 0) return;
    const float target = std::atan2(dx, dz) * 180.0f / 3.14159265f;
    float& yaw = model->transform.localEulerAngles.y;
    // Wraps the turn around the circle. For a target of 170 and a yaw of -170, 340 + 540 = 880
    // leaves 160, and minus 180 gives -20: a short turn back instead of 340 degrees forward.
    float diff = std::fmod(target - yaw + 540.0f, 360.0f) - 180.0f;
    const float most = kFacingDegreesPerSecond * step;
    yaw += std::clamp(diff, -most, most);
}

// Ignored in continuous mode, where fixedUpdate already applies the stick; otherwise one movement
// would count twice.
void PlayerMoveController::RightController_TouchEvent(float x, float y) {
    if (continuousRightController) return;
    aim(x, y, static_cast<float>(engine::Engine::current().options().fixedStep));
}

void PlayerMoveController::onTriggerEnter(engine::Component* other) {
    if (!other || !other->gameObject()) return;
    const std::string& name = other->gameObject()->name();
    if (contains(name, "Center") && !contains(name, "Maintenance")) {
        // Recorded whether or not roaming is on, so a placement also updates it; only the visit
        // report below depends on walking.
        placeName = name;
        engine::Log::log("PlayerMoveController>>> entered ", name);
        // Walking in is the child's visit; a placement by the task guide is none.
        if (roaming_ && walking()) reportVisit(name);
    }
}

bool PlayerMoveController::walking() const {
    auto* left = engine::alive(leftController);
    if (!left) return false;
    const engine::Vec2 v = left->GetTouchPosition();
    return (v.x != 0 || v.y != 0) && dir != 0;
}

void PlayerMoveController::reportVisit(const std::string& place) {
    // Set before the guide is called, so whatever reads it from there on finds the new place.
    TaskInfoExtra::Instance()->placeName = place;
    if (auto* day = OneDayMgr::getActiveInst())
        day->handleTaskGuide();
    else
        engine::Log::error("PlayerMoveController>>> no day schedule for the visit to ", place);
}

// Acts only in scenes whose name contains "Exp". The match is case-sensitive, and a zone name
// holding both "exp" and "out" takes the first branch.
void PlayerMoveController::onTriggerExit(engine::Component* other) {
    if (!other || !other->gameObject()) return;
    if (!contains(sceneName(), "Exp")) return;
    const std::string& name = other->gameObject()->name();
    auto& scenes = engine::Engine::current().scenes();
    if (contains(name, "exp")) {
        if (auto* web = scenes.findByName("WebViewObject", true)) web->destroy();
    } else if (contains(name, "out")) {
        if (auto* back = scenes.find("Back"))
            if (auto* first = back->child(0)) first->setActive(false);
    }
}

// The position changes while the camera is inactive, so it comes back already at its parent's
// origin.
void PlayerMoveController::resetFollowCam() {
    auto* cam = engine::Engine::current().scenes().findByName("Cam_One", true);
    if (!cam) return;
    cam->setActive(false);
    cam->transform.localPosition = {};
    cam->setActive(true);
}

void PlayerMoveController::ToHome() {
    // Only this scene has its own home position and camera reset; the literal must match the
    // scene's name letter for letter.
    if (sceneName() == "officalScene") {
        gameObject()->transform.localPosition = {-18.64f, -4, -96.57f};
        resetFollowCam();
    } else {
        gameObject()->transform.localPosition = {};
    }
}

void PlayerMoveController::ToMaintanceRoom() { gameObject()->transform.localPosition = {325, -7, 37}; }

void PlayerMoveController::ToGround() {
    gameObject()->transform.localPosition.y = 0;
    resetFollowCam();
}

// Replaces the size of dir and keeps its sign, so calls do not compound: -1 scaled by 0.3 is -0.3,
// and scaling by 1 afterwards gives -1 again.
void PlayerMoveController::scaleSpeed(float mul) { dir = (dir < 0 ? -1.0f : 1.0f) * mul; }

// Stores the factor twice because a low-stamina slowdown overwrites dir; costMp restores it from
// disorderDir once stamina is above 0 and the player is still disordered.
void PlayerMoveController::disorderMove(bool b, float mul) { dir = disorderDir = (b ? -1.0f : 1.0f) * mul; }

void PlayerMoveController::resetMove() { dir = 1; }

}  // namespace pibo

ENGINE_COMPONENT(pibo::PlayerMoveController)
ENGINE_HANDLER(pibo::PlayerMoveController, SwitchRoaming)
ENGINE_HANDLER(pibo::PlayerMoveController, ToHome)
ENGINE_HANDLER(pibo::PlayerMoveController, ToMaintanceRoom)
ENGINE_HANDLER(pibo::PlayerMoveController, ToGround)
