/*
 * Carries out parsed commands against the running engine and turns a TARGET text into the scene
 * object it means. run() picks the handler by the command's kind, and each handler answers with an
 * Outcome that either holds text for the user or the reason for a refusal. Targets go through
 * resolve(), which looks up body parts, serialized fields, question stars or plain object paths
 * and fills `error` whenever it returns null. The runner also hooks into the engine's tick for as
 * long as it lives, so the engine must outlive it.
 */
#include "player/CommandRunner.h"

#include <cstdio>

#include "app/character/BodyPartCollider.h"
#include "app/character/Utils.h"
#include "app/conversation/AIController.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/json/Json.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiRaycaster.h"
#include "host/DesktopHost.h"

namespace pibo::player {

// The hook captures `this` and runs in the Input phase of the tick, so a shake can go on after the
// command that started it has returned.
CommandRunner::CommandRunner(engine::Engine& engine, host::DesktopHost& host) : engine_(engine), host_(host) {
    shakeHook_ = engine_.addTickHook(engine::TickPhase::Input, [this](double) { shakeStep(); });
}

// Without this the engine would go on calling shakeStep() on a destroyed runner.
CommandRunner::~CommandRunner() { engine_.removeTickHook(shakeHook_); }

// Indexes `args` without checking the size, so it relies on a command that Command::parse()
// accepted; parse() stores empty strings for optional arguments.
Outcome CommandRunner::run(const Command& cmd) {
    using K = Command::Kind;
    switch (cmd.kind) {
    case K::Host: return host(cmd);
    case K::Click: return click(cmd.args[0]);
    case K::Toggle: return toggle(cmd.args[0], cmd.args[1] == "on");
    case K::Type: return type(cmd.args[0], cmd.args[1]);
    case K::Press: return press(cmd.args[0], cmd.args[1]);
    case K::Activity: return activity(cmd.args[0]);
    case K::Speak: return speak(cmd.args[0]);
    case K::Wake: return wake();
    case K::Mic: return mic(cmd.args[0]);
    case K::Set: return set(cmd.args[0], cmd.args[1]);
    case K::Stars: return stars();
    case K::Stats: return stats();
    case K::WebPage: return webPage(cmd.args[0]);
    case K::Visit: return visit(cmd.args[0]);
    case K::Where: {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::string error;
        if (!screenRect(cmd.args[0], x0, y0, x1, y1, error)) return refused(error);
        char buf[160];
        std::snprintf(buf, sizeof buf, "%.1f %.1f %.1f %.1f", x0, y0, x1, y1);
        return done(cmd.args[0] + " at " + buf);
    }
    case K::Accel:
        engine_.device().setAcceleration(static_cast<float>(cmd.xyz[0]), static_cast<float>(cmd.xyz[1]),
                                         static_cast<float>(cmd.xyz[2]));
        return done();
    case K::Tap:
    case K::TripleTap:
    case K::LongPress:
    case K::Swipe:
    case K::Shake: return touch(cmd);
    // Reached by kinds with no case above, such as wait, quit and help. Hold and stick end here
    // too, as they have methods of their own.
    default: return refused("'" + cmd.verb + "' is not an app command");
    }
}

// --- targets ---------------------------------------------------------------------------------

engine::GameObject* CommandRunner::resolve(const std::string& target, std::string& error) const {
    // rfind() with position 0 tests for a prefix only: "part:head" passes "head" on, while a path
    // with "part:" further in is still looked up as a path.
    if (target.rfind("part:", 0) == 0) return bodyPart(target.substr(5), error);
    if (target.rfind("field:", 0) == 0) return fieldTarget(target.substr(6), error);
    if (target == "star:first") {
        // The first question star that `stars` lists; their names come from the backend.
        if (auto* ai = AIController::Instance())
            for (auto& [name, star] : ai->AIQuestContent)
                if (engine::GameObject* s = engine::alive(star); s && s->activeInHierarchy()) return s;
        // Also the answer when there is no AIController at all.
        error = "no question star floats in the world";
        return nullptr;
    }
    engine::GameObject* o = engine_.scenes().find(target);
    if (!o) error = "no object " + target;
    return o;
}

engine::GameObject* CommandRunner::bodyPart(const std::string& part, std::string& error) const {
    // Names are checked first, so a typing mistake gets a different message from a known part
    // whose collider is missing.
    if (part != "head" && part != "body" && part != "hand" && part != "foot") {
        error = "no body part '" + part + "' (head, body, hand, foot)";
        return nullptr;
    }
    engine::GameObject* model = Utils::Instance()->GetNowPlayer();
    if (!model) {
        error = "no character model is shown";
        return nullptr;
    }
    std::vector<BodyPartCollider*> colliders;
    model->getComponentsInChildren(colliders, false);
    for (auto* c : colliders)
        if (c->isActiveAndEnabled() && c->part == part) return c->gameObject();
    error = "no active " + part + " collider under " + model->path();
    return nullptr;
}

engine::GameObject* CommandRunner::fieldTarget(const std::string& fieldRef, std::string& error) const {
    // The class name ends at the first dot: "ReceiveBallGame.curBall" gives "ReceiveBallGame" and
    // "curBall".
    const size_t dot = fieldRef.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == fieldRef.size()) {
        error = "field target needs Class.field";
        return nullptr;
    }
    const std::string cls = fieldRef.substr(0, dot), field = fieldRef.substr(dot + 1);
    engine::Component* comp = engine_.scenes().findObjectOfTypeName(cls, true);
    if (!comp) {
        error = "no component " + cls + " in the loaded scenes";
        return nullptr;
    }
    // The serialized fields say where each scene reference points.
    engine::Json data = engine::Json::object();
    // The component writes its fields into `data`, so any field it serializes can be looked up by
    // name without code for each class.
    engine::FieldBinder writer(engine::FieldBinder::Mode::Write, data, nullptr);
    comp->serialize(writer);
    auto it = data.find(field);
    if (it == data.end()) {
        error = cls + " has no serialized field " + field;
        return nullptr;
    }
    if (!it->is_string()) {
        error = cls + "." + field + (it->is_null() ? " points to nothing" : " is not a scene reference");
        return nullptr;
    }
    // Any string is taken as an object path, so a field holding ordinary text normally ends in the
    // error below.
    engine::GameObject* o = engine_.scenes().find(it->get<std::string>());
    if (!o) error = cls + "." + field + " points to " + it->get<std::string>() + ", which is gone";
    return o;
}

bool CommandRunner::reachable(engine::GameObject& o, std::string& by) {
    // A touch at the control's centre goes to the topmost UI graphic there. Nothing hit (a
    // control without a graphic) or the control's own tree counts as reaching it.
    if (!o.getComponent<engine::RectTransform>()) return true;
    const engine::Vec2 at = engine::RectTransform::canvasToScreen(engine::RectTransform::canvasRectOf(o).center());
    engine::GameObject* top = engine::UiRaycaster::hit(at);
    // A graphic on an ancestor counts as well as one below the control, so only something outside
    // that line, such as a popup on top, blocks it. `by` is set only then.
    if (!top || top == &o || top->isDescendantOf(&o) || o.isDescendantOf(top)) return true;
    by = top->path();
    return false;
}

}  // namespace pibo::player
