// The child's finger and the phone's motion: touches go through the gestures in clock time.
#include "player/CommandRunner.h"

#include <algorithm>
#include <cmath>

#include "app/character/BodyPartCollider.h"
#include "app/character/SimpleTouchController.h"
#include "app/character/SimpleTouchController_2.h"
#include "app/character/Utils.h"
#include "engine/anim/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/input/InputSystem.h"
#include "engine/input/SimulatedFinger.h"
#include "engine/log/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DragArea.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiRaycaster.h"

namespace pibo::player {

// Presses the event trigger directly and leaves it pressed; holdUp() with the same target has to
// follow to end the hold. A plain button or toggle is refused, because the hold needs separate
// down and up events.
Outcome CommandRunner::holdDown(const std::string& target) {
    std::string error;
    engine::GameObject* o = resolve(target, error);
    if (!o) return refused(error);
    auto* trigger = o->getComponent<engine::EventTrigger>();
    if (!trigger) return refused(target + " is not a control that can be held (no pointer events)");
    if (!trigger->isActiveAndEnabled()) return refused(target + " does not take input now (inactive)");
    if (std::string by; !reachable(*o, by)) return refused(target + " is covered by " + by);
    if (!trigger->pointerDown()) return refused(target + " does not take the press now");
    return done("holding " + o->path());
}

// Looks the target up again instead of relying on a pointer from holdDown(), as the object may
// have gone while it was held. Whether it is covered does not matter here, since the finger is
// already on it.
Outcome CommandRunner::holdUp(const std::string& target) {
    std::string error;
    engine::GameObject* o = resolve(target, error);
    auto* trigger = o ? o->getComponent<engine::EventTrigger>() : nullptr;
    // isPressed() makes sure there is a press to end, so a release without a hold is refused.
    if (!trigger || !trigger->isPressed()) {
        return refused(target + " lost the press while it was held (gone or deactivated)");
    }
    trigger->pointerUp();
    return done("released " + o->path());
}

// Queues a touch that rests on the stick for cmd.number seconds. until receives the time of the
// release and is written on success alone, so the caller must not use it after a refusal.
Outcome CommandRunner::stick(const Command& cmd, double& until) {
    // Any word other than "left" means the turning stick.
    const bool left = cmd.args[0] == "left";
    auto& scenes = engine_.scenes();
    engine::Component* stickComp = nullptr;
    if (left)
        stickComp = scenes.findObjectOfType<SimpleTouchController>(false);
    else
        stickComp = scenes.findObjectOfType<SimpleTouchController_2>(false);
    engine::GameObject* o = stickComp ? stickComp->gameObject() : nullptr;
    auto* area = o ? o->getComponent<engine::DragArea>() : nullptr;
    if (!area) {
        return refused(std::string("the ") + (left ? "walking" : "turning") +
                       " stick is not on the screen (roaming is off: toggle MainCanvas/RoamToggle on)");
    }
    if (std::string by; !reachable(*o, by)) return refused(o->path() + " is covered by " + by);
    const float x = static_cast<float>(cmd.xyz[0]), y = static_cast<float>(cmd.xyz[1]);
    // The place in the drag area that both sticks read as (x, y).
    const engine::Vec2 n{0.5f + x / 2, 0.5f + y / 2};
    const engine::Vec2 p = area->screenPointOf(n);
    // The exact point is tested, as it may lie well away from the stick's middle. A child graphic
    // counts as a hit on the stick.
    engine::GameObject* hit = engine::UiRaycaster::hit(p);
    if (!hit || (hit != o && !hit->isDescendantOf(o))) {
        return refused("a touch on " + o->path() + at(p.x, p.y) + " reaches no graphic of it");
    }
    const double start = fingerStart();
    until = start + cmd.number;
    // Both events are queued now and the times they carry make the hold: starting at 10.0 with a
    // number of 2, the finger lifts at 12.0.
    engine_.input().queue({engine::PointerEvent::Phase::Down, 0, p, start});
    engine_.input().queue({engine::PointerEvent::Phase::Up, 0, p, until});
    return done("holding " + o->path() + at(p.x, p.y));
}

// Sends each kind of touch to its own method; what is left after the tests is the shake, so a new
// kind must be handled above that point.
Outcome CommandRunner::touch(const Command& cmd) {
    using K = Command::Kind;
    if (cmd.kind == K::Tap) return tap(cmd.args[0]);
    if (cmd.kind == K::TripleTap || cmd.kind == K::LongPress) return gesture(cmd.kind, cmd.args[0]);
    if (cmd.kind == K::Swipe) return swipe(cmd.args[0]);
    // Shake: the phone swings along x, the way a hand shakes it; the accelerometer is what the
    // app's shake detection reads.
    if (shakeStart_ < 0) {
        // The resting values are read when no shake is running. Read in the middle of one, they
        // would hold the swing, and the phone would never come back to rest.
        const auto rest = engine_.device().acceleration();
        restX_ = rest.x;
        restY_ = rest.y;
        restZ_ = rest.z;
    }
    // Set on a repeated shake too, which starts the full duration again from now.
    shakeStart_ = engine_.time();
    return done("the phone is shaken");
}

// Moves the shake on by the engine's clock and has to be called regularly while one runs, since
// touch() merely marks the start. A negative shakeStart_ means no shake.
void CommandRunner::shakeStep() {
    if (shakeStart_ < 0) return;
    const double t = engine_.time() - shakeStart_;
    if (t >= kShakeSeconds) {
        // Puts back the saved reading, so the shake leaves no trace in the accelerometer.
        engine_.device().setAcceleration(restX_, restY_, restZ_);
        shakeStart_ = -1;
        return;
    }
    // The direction changes every 0.1 s: at t = 0.05 the count is 0 and x is 1.5, at 0.15 it is 1
    // and x is -1.5, at 0.25 it is 2 and x is 1.5 again. y and z stay at rest.
    const bool left = static_cast<int>(t / 0.1) % 2 != 0;
    engine_.device().setAcceleration(left ? -1.5f : 1.5f, restY_, restZ_);
}

// Finds where a finger would go for an object. A UI element gives the centre of its rectangle
// without a bounds check, while a world object must be in front of the camera and on the screen.
bool CommandRunner::screenPointOf(engine::GameObject& o, float& x, float& y, std::string& error) {
    if (o.getComponent<engine::RectTransform>()) {
        const engine::Vec2 p = engine::RectTransform::canvasToScreen(engine::RectTransform::canvasRectOf(o).center());
        x = p.x;
        y = p.y;
        return true;
    }
    // A world object: the middle of its hit box, through the main camera.
    engine::Vec3 world = o.worldPosition();
    if (auto* c = o.getComponent<BodyPartCollider>()) {
        const engine::Vec3 scale = o.lossyScale();
        // The box centre is in the object's own space, so it is scaled, then turned, then moved. A
        // centre of y 0.5 at scale 2 lies one unit from the object's origin along its own up axis.
        world = world +
                o.worldRotation() * engine::Vec3{c->center.x * scale.x, c->center.y * scale.y, c->center.z * scale.z};
    }
    engine::Camera* cam = engine::Camera::main();
    const engine::Vec2 screen = engine::Canvas::screenSize();
    if (!cam || screen.x <= 0 || screen.y <= 0) {
        error = "there is no main camera to see " + o.path();
        return false;
    }
    const engine::Vec3 p = cam->worldToScreen(world);
    // Tested before x and y are used, because a point behind the camera may project to a place on
    // the screen.
    if (p.z <= 0) {
        error = o.path() + " is behind the camera";
        return false;
    }
    x = p.x;
    y = p.y;
    // A point exactly on the border still counts as on the screen.
    if (x < 0 || y < 0 || x > screen.x || y > screen.y) {
        error = o.path() + " is off the screen";
        return false;
    }
    return true;
}

// Queues a real touch instead of calling the control, so the effect comes when the input is
// processed and the reply says "tapping", not "clicked". Controls are checked against the UI;
// other objects go the way of world gestures.
Outcome CommandRunner::tap(const std::string& target) {
    std::string error;
    engine::GameObject* o = resolve(target, error);
    if (!o) return refused(error);
    // A tap on a control is the child's finger on its middle: pressed on the way down, clicked
    // when released over it.
    engine::Component* control = nullptr;
    if (auto* b = o->getComponent<engine::Button>())
        control = b;
    else if (auto* t = o->getComponent<engine::Toggle>())
        control = t;
    else if (auto* e = o->getComponent<engine::EventTrigger>())
        control = e;
    if (control) {
        auto* sel = dynamic_cast<engine::Selectable*>(control);
        // A selectable is asked whether it accepts input; an event trigger that is not one has to
        // be active and enabled.
        if (sel ? !sel->acceptsInput() : !control->isActiveAndEnabled()) {
            return refused(target + " does not take input now (inactive or not interactable)");
        }
        if (std::string by; !reachable(*o, by)) return refused(target + " is covered by " + by);
        float x = 0, y = 0;
        if (!screenPointOf(*o, x, y, error)) return refused(error);
        // The ray shows what the finger would really meet. A label or icon inside the control is
        // fine, whereas another object there would take the touch.
        engine::GameObject* hit = engine::UiRaycaster::hit({x, y});
        if (!hit || (hit != o && !hit->isDescendantOf(o))) {
            return refused("a touch on " + target + at(x, y) + " reaches no graphic of it");
        }
        engine::SimulatedFinger(engine_.input()).tap({x, y}, fingerStart(), kTouchSeconds);
        return done("tapping " + o->path() + at(x, y));
    }

    // A tap in the world: the finger goes down and up on the screen, and the gestures make of
    // it what they recognise (a single tap is reported once it cannot be a triple tap).
    float x = 0, y = 0;
    if (!fingerOn(*o, target, x, y, error)) return refused(error);
    auto* utils = Utils::Instance();
    // Asks which object in the world lies under the point. Something in front of the target would
    // get the tap, so the command is refused and names it; a child of the target is accepted.
    engine::GameObject* under = utils->GetSceneObject3D({x, y});
    if (!under) return refused("nothing to touch at " + target);
    if (under != o && !under->isDescendantOf(o)) return refused("a tap on " + target + " lands on " + under->path());
    engine::SimulatedFinger(engine_.input()).tap({x, y}, fingerStart(), kTouchSeconds);
    return done("tapping " + under->path() + at(x, y));
}

// Expects a triple tap or a long press; any kind but the first is carried out as a long press.
// Both aim at the point that fingerOn() has approved.
Outcome CommandRunner::gesture(Command::Kind kind, const std::string& target) {
    std::string said, error;
    engine::GameObject* o = resolve(target, error);
    if (!o) return refused(error);
    float x = 0, y = 0;
    if (!fingerOn(*o, target, x, y, error)) return refused(error);
    engine::SimulatedFinger finger(engine_.input());
    if (kind == Command::Kind::TripleTap) {
        finger.taps({x, y}, 3, fingerStart(), kTouchSeconds, kTapGapSeconds);
        said = "triple-tapping " + o->path() + at(x, y);
    } else {
        // A long press is the same single tap with a longer time between down and up.
        finger.tap({x, y}, fingerStart(), kLongPressSeconds);  // held still
        said = "pressing " + o->path() + " for " + engine::Log::join(kLongPressSeconds) + " s" + at(x, y);
    }
    return done(said);
}

Outcome CommandRunner::swipe(const std::string& direction) {
    std::string error;
    if (!gesturesListening(error)) return refused(error);
    // A stroke through the middle of the screen.
    const engine::Vec2 screen = engine::Canvas::screenSize();
    // The stroke length is set in input units and turned into pixels, half on each side of the
    // centre. If the length were 4 units of 100 pixels, half would be 200, and on a screen 1000
    // wide a left swipe would run from x 700 to 300.
    const float half = kSwipeUnits * engine_.input().pixelsPerUnit() / 2;
    const engine::Vec2 c{screen.x / 2, screen.y / 2};
    engine::Vec2 from = c, to = c;
    // Screen y grows upwards, so "up" starts below the centre. Any word other than left, right and
    // up is taken as down.
    if (direction == "left")
        from.x += half, to.x -= half;
    else if (direction == "right")
        from.x -= half, to.x += half;
    else if (direction == "up")
        from.y -= half, to.y += half;
    else
        from.y += half, to.y -= half;
    // The start decides who gets the stroke, so that is the point tested; the end may lie over the
    // UI.
    if (engine_.input().captures(from)) {
        // substr(3) cuts the leading " at" from the text of at() and keeps the space before the
        // bracket.
        return refused("a swipe from" + at(from.x, from.y).substr(3) + " starts on the UI at " +
                       engine::UiRaycaster::hit(from)->path());
    }
    engine::SimulatedFinger(engine_.input()).stroke(from, to, fingerStart(), kSwipeSeconds);
    return done("swiping " + direction + " from" + at(from.x, from.y).substr(3) + " to" + at(to.x, to.y).substr(3));
}

// Gestures need at least one registered recogniser. Without this check a touch would be queued and
// reported as done with nothing there to react.
bool CommandRunner::gesturesListening(std::string& error) const {
    if (engine_.input().recognizerCount() > 0) return true;
    error = "no gestures are listening (the main scene is not running)";
    return false;
}

// The shared entry check for touches in the world: gestures must be listening, the target must
// have a point on the screen, and the UI must not take a touch there. x and y are fit for use when
// it returns true.
bool CommandRunner::fingerOn(engine::GameObject& o, const std::string& target, float& x, float& y, std::string& error) {
    if (!gesturesListening(error)) return false;
    if (!screenPointOf(o, x, y, error)) return false;
    if (engine_.input().captures({x, y})) {
        error = "a touch on " + target + " lands on the UI at " + engine::UiRaycaster::hit({x, y})->path();
        return false;
    }
    return true;
}

// A negative last time means nothing has been queued. With the clock at 5.0 and the last event at
// 7.0, the next touch starts one gap after 7.0; if the last event is long past, it starts now.
double CommandRunner::fingerStart() const {
    // Touches given one after the other follow one another, as a finger would.
    const double last = engine_.input().lastQueuedTime();
    return last < 0 ? engine_.time() : std::max(engine_.time(), last + kTapGapSeconds);
}

// Rounds to whole pixels, so 12.6 is shown as 13. The text begins with a space to be appended
// directly, and swipe() relies on it starting with " at".
std::string CommandRunner::at(float x, float y) {
    return " at (" + std::to_string(static_cast<int>(std::lround(x))) + ", " +
           std::to_string(static_cast<int>(std::lround(y))) + ")";
}

}  // namespace pibo::player
