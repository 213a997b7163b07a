#include "player/CommandRunner.h"
#include "app/routine/WaitInteractCtrl.h"
#include "app/routine/WaitInteractMgr.h"

#include <map>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/character/BodyPartCollider.h"
#include "app/character/SimpleTouchController.h"
#include "app/character/SimpleTouchController_2.h"
#include "app/routine/OneDayMgr.h"
#include "app/routine/TaskInfoExtra.h"
#include "app/character/Utils.h"
#include "app/routine/WaitInteractCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "app/conversation/AIController.h"
#include "engine/anim/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/input/InputSystem.h"
#include "engine/input/SimulatedFinger.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/log/SecretMasker.h"
#include "engine/physics/SphereCollider.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DragArea.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiRaycaster.h"
#include "engine/web/WebViewObject.h"
#include "host/DesktopHost.h"

namespace pibo::player {

namespace {

bool isInt(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    return *end == '\0' && errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
}

bool isFloat(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    return *end == '\0' && std::isfinite(v);
}

bool activeAndEnabled(const engine::Component* c) { return c && c->isActiveAndEnabled(); }

// The authored bindings of a control's events that name `handler` (with `arg` when given).
bool binds(const std::vector<engine::HandlerBinding>& list, const std::string& handler, const std::string& arg) {
    for (const auto& b : list)
        if (b.handler == handler && (arg.empty() || b.arg == arg)) return true;
    return false;
}

// Whether any event of the control `c` has an authored binding to `handler`.
bool boundTo(engine::Component& c, const std::string& handler, const std::string& arg) {
    if (auto* b = dynamic_cast<engine::Button*>(&c)) return binds(b->onClick.persistent, handler, arg);
    if (auto* t = dynamic_cast<engine::Toggle*>(&c)) return binds(t->onValueChanged.persistent, handler, arg);
    if (auto* f = dynamic_cast<engine::InputField*>(&c))
        return binds(f->onEndEdit.persistent, handler, arg) || binds(f->onValueChanged.persistent, handler, arg);
    if (auto* e = dynamic_cast<engine::EventTrigger*>(&c))
        for (auto* ev : {&e->onPointerDown, &e->onPointerUp, &e->onPointerClick, &e->onPointerEnter, &e->onPointerExit})
            if (binds(ev->persistent, handler, arg)) return true;
    return false;
}

}  // namespace

CommandRunner::CommandRunner(engine::Engine& engine, host::DesktopHost& host) : engine_(engine), host_(host) {
    shakeHook_ = engine_.addTickHook(engine::TickPhase::Input, [this](double) { shakeStep(); });
}

CommandRunner::~CommandRunner() { engine_.removeTickHook(shakeHook_); }

bool CommandRunner::run(const Command& cmd, std::string& said, std::string& error) {
    using K = Command::Kind;
    switch (cmd.kind) {
    case K::Host: return host(cmd, said, error);
    case K::Click: return click(cmd.args[0], said, error);
    case K::Toggle: return toggle(cmd.args[0], cmd.args[1] == "on", said, error);
    case K::Type: return type(cmd.args[0], cmd.args[1], said, error);
    case K::Press: return press(cmd.args[0], cmd.args[1], said, error);
    case K::Activity: return activity(cmd.args[0], said, error);
    case K::Speak: return speak(cmd.args[0], said, error);
    case K::Wake: return wake(said);
    case K::Mic: return mic(cmd.args[0], said, error);
    case K::Set: return set(cmd.args[0], cmd.args[1], said, error);
    case K::Stars: return stars(said);
    case K::WebPage: return webPage(cmd.args[0], said, error);
    case K::Visit: return visit(cmd.args[0], said, error);
    case K::Where: {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!screenRect(cmd.args[0], x0, y0, x1, y1, error)) return false;
        char buf[160];
        std::snprintf(buf, sizeof buf, "%.1f %.1f %.1f %.1f", x0, y0, x1, y1);
        said = cmd.args[0] + " at " + buf;
        return true;
    }
    case K::Accel:
        engine_.device().setAcceleration(static_cast<float>(cmd.xyz[0]), static_cast<float>(cmd.xyz[1]),
                                         static_cast<float>(cmd.xyz[2]));
        return true;
    case K::Tap:
    case K::TripleTap:
    case K::LongPress:
    case K::Swipe:
    case K::Shake: return touch(cmd, said, error);
    default: error = "'" + cmd.verb + "' is not an app command"; return false;
    }
}

bool CommandRunner::activity(const std::string& name, std::string& said, std::string& error) {
    static const std::map<std::string, std::string> kConditions = {
        {"exercise", "1_1"}, {"homework", "1_2"}, {"reading", "1_3"}, {"story", "2_1"}};
    auto* mgr = WaitInteractMgr::Instance();
    WaitInteractCtrl* ctrl = mgr ? mgr->ctrl() : nullptr;
    if (!ctrl) {
        error = "no idle interaction in this scene";
        return false;
    }
    ctrl->requestInteract(kConditions.at(name));
    said = "asking the backend for " + name + " (" + kConditions.at(name) + ")";
    return true;
}

// --- question stars and web pages -------------------------------------------------------------

bool CommandRunner::stars(std::string& said) {
    auto* ai = AIController::Instance();
    std::string list;
    for (auto& [name, star] : ai->AIQuestContent) {
        engine::GameObject* o = engine::alive(star);
        if (!o || !o->activeInHierarchy()) continue;
        auto rec = ai->AIQuestData.find(name);
        const std::string title = rec != ai->AIQuestData.end() && rec->second.contains("title")
                                      ? engine::jsonText(rec->second["title"])
                                      : std::string();
        list += "\n  " + o->path() + ": " + title;
    }
    said = list.empty() ? "no question star floats in the world" : "question stars:" + list;
    return true;
}

bool CommandRunner::webPage(const std::string& what, std::string& said, std::string& error) {
    engine::WebViewObject* view = nullptr;
    engine_.scenes().walk(
        [&](engine::GameObject& o) {
            if (auto* v = o.getComponent<engine::WebViewObject>(); v && !v->isDestroyed()) view = v;
            return view != nullptr;
        },
        false);
    if (!view) {
        error = "no web page is open";
        return false;
    }
    if (what == "close") {
        said = engine::SecretMasker::shared().mask("the page " + view->url() + " asks to close");
        view->requestClose();
        return true;
    }
    if (what == "browser") {
        if (!host_.openInBrowser(view->url(), error)) return false;
        said = engine::SecretMasker::shared().mask("the system's browser opens " + view->url());
        return true;
    }
    const auto f = view->frame();
    char rect[96];
    std::snprintf(rect, sizeof rect, "%.0f %.0f %.0f %.0f", f.x, f.y, f.width, f.height);
    // The questionnaire's address carries the login token.
    said = engine::SecretMasker::shared().mask("web page " + view->url() +
                                               (view->pageLoaded() ? " (" + view->title() + ")" : " (loading)") +
                                               " at " + rect + (view->visible() ? "" : ", hidden"));
    return true;
}

// --- targets ---------------------------------------------------------------------------------

engine::GameObject* CommandRunner::resolve(const std::string& target, std::string& error) const {
    if (target.rfind("part:", 0) == 0) return bodyPart(target.substr(5), error);
    if (target.rfind("field:", 0) == 0) return fieldTarget(target.substr(6), error);
    engine::GameObject* o = engine_.scenes().find(target);
    if (!o) error = "no object " + target;
    return o;
}

engine::GameObject* CommandRunner::bodyPart(const std::string& part, std::string& error) const {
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
    if (!top || top == &o || top->isDescendantOf(&o) || o.isDescendantOf(top)) return true;
    by = top->path();
    return false;
}

// --- commands --------------------------------------------------------------------------------

bool CommandRunner::host(const Command& cmd, std::string& said, std::string& error) {
    const std::string& target = cmd.args[0];
    const size_t dot = target.find('.');
    const std::string receiver = target.substr(0, dot), method = target.substr(dot + 1);
    if (!engine_.scenes().findByName(receiver, false)) {
        error = "no active object " + receiver + " to receive " + method;
        return false;
    }
    if (receiver == "ReceiveAndroidSetting" && method == "HostMethod") {
        host_.sendToken(cmd.args[1]);  // a token: masked from here on
    } else {
        engine_.host().post(receiver, method, cmd.args[1]);
    }
    said = "host -> " + target;
    return true;
}

bool CommandRunner::click(const std::string& target, std::string& said, std::string& error) {
    engine::GameObject* o = resolve(target, error);
    if (!o) return false;
    auto* b = o->getComponent<engine::Button>();
    auto* t = b ? nullptr : o->getComponent<engine::Toggle>();
    engine::Selectable* control = b ? static_cast<engine::Selectable*>(b) : t;
    if (!control) {
        error = target + " is not a button or toggle";
        return false;
    }
    if (!control->acceptsInput()) {
        error = target + " does not take input now (inactive or not interactable)";
        return false;
    }
    if (std::string by; !reachable(*o, by)) {
        error = target + " is covered by " + by;
        return false;
    }
    if (!(b ? b->click() : t->click())) {
        error = target + " does not take input now (inactive or not interactable)";
        return false;
    }
    said = "clicked " + o->path();
    return true;
}

bool CommandRunner::toggle(const std::string& target, bool on, std::string& said, std::string& error) {
    engine::GameObject* o = resolve(target, error);
    if (!o) return false;
    auto* t = o->getComponent<engine::Toggle>();
    if (!t) {
        error = target + " is not a toggle";
        return false;
    }
    if (!t->acceptsInput()) {
        error = target + " does not take input now (inactive or not interactable)";
        return false;
    }
    if (std::string by; !reachable(*o, by)) {
        error = target + " is covered by " + by;
        return false;
    }
    if (t->isOn() != on) t->click();
    if (t->isOn() != on) {
        error = target + " stays " + (t->isOn() ? "on" : "off");
        return false;
    }
    said = o->path() + (on ? " on" : " off");
    return true;
}

bool CommandRunner::type(const std::string& target, const std::string& text, std::string& said, std::string& error) {
    engine::GameObject* o = resolve(target, error);
    if (!o) return false;
    auto* f = o->getComponent<engine::InputField>();
    if (!f) {
        error = target + " is not an input field";
        return false;
    }
    if (!f->acceptsInput()) {
        error = target + " does not take typing now (inactive or not interactable)";
        return false;
    }
    if (std::string by; !reachable(*o, by)) {
        error = target + " is covered by " + by;
        return false;
    }
    if (!f->enterText(text)) {
        error = target + " does not take typing now (inactive, read-only or covered)";
        return false;
    }
    said = "typed into " + o->path();
    return true;
}

bool CommandRunner::press(const std::string& handler, const std::string& arg, std::string& said, std::string& error) {
    if (!engine::HandlerRegistry::instance().has(handler)) {
        error = "no handler " + handler;
        return false;
    }
    // The first active control bound to the handler that takes the press; a pointer down and
    // up are two handlers, each pressed by its own name (hold-to-talk is down ... up).
    bool bound = false;
    bool done = false;
    std::string where, coveredBy;
    engine_.scenes().walk(
        [&](engine::GameObject& o) {
            std::string by;
            const bool canReach = reachable(o, by);
            for (const auto& comp : o.components()) {
                engine::Component* c = comp.get();
                if (!activeAndEnabled(c)) continue;
                if (auto* sel = dynamic_cast<engine::Selectable*>(c); sel && !sel->acceptsInput()) {
                    bound = bound || boundTo(*c, handler, arg);
                    continue;
                }
                if (!canReach) {
                    // Bound but under something else: the press cannot get there.
                    if (coveredBy.empty() && boundTo(*c, handler, arg)) {
                        bound = true;
                        coveredBy = o.path() + " is covered by " + by;
                    }
                    continue;
                }
                bool hit = false;
                if (auto* b = dynamic_cast<engine::Button*>(c); b && binds(b->onClick.persistent, handler, arg)) {
                    bound = true;
                    hit = b->click();
                } else if (auto* t = dynamic_cast<engine::Toggle*>(c);
                           t && binds(t->onValueChanged.persistent, handler, arg)) {
                    bound = true;
                    hit = t->click();
                } else if (auto* f = dynamic_cast<engine::InputField*>(c)) {
                    if (binds(f->onEndEdit.persistent, handler, arg)) {
                        bound = true;
                        hit = f->endEdit();
                    } else if (binds(f->onValueChanged.persistent, handler, arg)) {
                        bound = true;
                        hit = f->enterText(f->text());
                    }
                } else if (auto* e = dynamic_cast<engine::EventTrigger*>(c)) {
                    if (binds(e->onPointerDown.persistent, handler, arg)) {
                        bound = true;
                        hit = e->pointerDown();
                    } else if (binds(e->onPointerUp.persistent, handler, arg)) {
                        bound = true;
                        hit = e->pointerUp();
                    } else if (binds(e->onPointerClick.persistent, handler, arg)) {
                        bound = true;
                        hit = e->pointerDown();
                        hit = e->pointerUp() && hit;
                        hit = e->pointerClick() && hit;
                    } else if (binds(e->onPointerEnter.persistent, handler, arg)) {
                        bound = true;
                        hit = e->pointerEnter();
                    } else if (binds(e->onPointerExit.persistent, handler, arg)) {
                        bound = true;
                        hit = e->pointerExit();
                    }
                }
                if (hit) {
                    done = true;
                    where = o.path();
                    return true;
                }
            }
            return false;
        },
        false);
    if (!done) {
        error = !coveredBy.empty() ? "the control bound to " + handler + " cannot be reached: " + coveredBy
                : bound ? "the controls bound to " + handler + " do not take input now"
                      : "no active control is bound to " + handler + (arg.empty() ? "" : " " + arg);
        return false;
    }
    said = "pressed " + where + " (" + handler + (arg.empty() ? "" : " " + arg) + ")";
    return true;
}

bool CommandRunner::speak(const std::string& text, std::string& said, std::string&) {
    switch (host_.speak(text)) {
    case host::DesktopHost::Heard::Recognised:
        said = "the recogniser heard: " + text;
        woken_ = false;
        break;
    case host::DesktopHost::Heard::Recorded: said = "recorded: " + text; break;
    case host::DesktopHost::Heard::NotListening:
        said = "the host is not listening (no recognition or recording running); nothing was heard";
        if (woken_)
            said += "; Pibo answers its name first: let the clock run (wait) until the recogniser listens";
        else if (host_.wakeWordListening())
            said += "; the wake-word engine waits for its name: wake";
        break;
    }
    return true;
}

bool CommandRunner::wake(std::string& said) {
    if (!host_.wakeWordListening()) {
        said = "the wake-word engine is not listening; nothing was heard (voice mode: toggle AwakeMgr/Button on)";
        return true;
    }
    // What the host's wake-word engine reports when it hears Pibo's name.
    engine_.host().post("BaiduWakeUp", "WakeupResult", R"(wp.data&{"errorCode":0,"word":"PiboPibo"})");
    said = "the wake-word engine heard: PiboPibo";
    woken_ = true;
    return true;
}

bool CommandRunner::mic(const std::string& file, std::string& said, std::string& error) {
    auto& m = engine_.device().microphone();
    const double before = m.queuedSeconds();
    if (!m.hearFile(file, error)) return false;
    char len[32];
    std::snprintf(len, sizeof len, "%.2f s", m.queuedSeconds() - before);
    said = "the microphone hears " + file + " next (" + len + ")";
    if (m.devices().empty()) said += "; the phone has no microphone";
    return true;
}

bool CommandRunner::holdDown(const std::string& target, std::string& said, std::string& error) {
    engine::GameObject* o = resolve(target, error);
    if (!o) return false;
    auto* trigger = o->getComponent<engine::EventTrigger>();
    if (!trigger) {
        error = target + " is not a control that can be held (no pointer events)";
        return false;
    }
    if (!trigger->isActiveAndEnabled()) {
        error = target + " does not take input now (inactive)";
        return false;
    }
    if (std::string by; !reachable(*o, by)) {
        error = target + " is covered by " + by;
        return false;
    }
    if (!trigger->pointerDown()) {
        error = target + " does not take the press now";
        return false;
    }
    said = "holding " + o->path();
    return true;
}

bool CommandRunner::holdUp(const std::string& target, std::string& said, std::string& error) {
    engine::GameObject* o = resolve(target, error);
    auto* trigger = o ? o->getComponent<engine::EventTrigger>() : nullptr;
    if (!trigger || !trigger->isPressed()) {
        error = target + " lost the press while it was held (gone or deactivated)";
        return false;
    }
    trigger->pointerUp();
    said = "released " + o->path();
    return true;
}

bool CommandRunner::stick(const Command& cmd, std::string& said, std::string& error, double& until) {
    const bool left = cmd.args[0] == "left";
    auto& scenes = engine_.scenes();
    engine::Component* stickComp = nullptr;
    if (left) stickComp = scenes.findObjectOfType<SimpleTouchController>(false);
    else stickComp = scenes.findObjectOfType<SimpleTouchController_2>(false);
    engine::GameObject* o = stickComp ? stickComp->gameObject() : nullptr;
    auto* area = o ? o->getComponent<engine::DragArea>() : nullptr;
    if (!area) {
        error = std::string("the ") + (left ? "walking" : "turning") +
                " stick is not on the screen (roaming is off: toggle MainCanvas/RoamToggle on)";
        return false;
    }
    if (std::string by; !reachable(*o, by)) {
        error = o->path() + " is covered by " + by;
        return false;
    }
    const float x = static_cast<float>(cmd.xyz[0]), y = static_cast<float>(cmd.xyz[1]);
    // The place in the drag area that both sticks read as (x, y).
    const engine::Vec2 n{0.5f + x / 2, 0.5f + y / 2};
    const engine::Vec2 p = area->screenPointOf(n);
    engine::GameObject* hit = engine::UiRaycaster::hit(p);
    if (!hit || (hit != o && !hit->isDescendantOf(o))) {
        error = "a touch on " + o->path() + at(p.x, p.y) + " reaches no graphic of it";
        return false;
    }
    const double start = fingerStart();
    until = start + cmd.number;
    engine_.input().queue({engine::PointerEvent::Phase::Down, 0, p, start});
    engine_.input().queue({engine::PointerEvent::Phase::Up, 0, p, until});
    said = "holding " + o->path() + at(p.x, p.y);
    return true;
}

bool CommandRunner::visit(const std::string& place, std::string& said, std::string& error) {
    auto* day = OneDayMgr::getActiveInst();
    if (!day) {
        error = "no day schedule in the scene (is the main scene on?)";
        return false;
    }
    TaskInfoExtra::Instance()->placeName = place;
    day->handleTaskGuide();
    said = "back from " + place;
    return true;
}

bool CommandRunner::set(const std::string& key, const std::string& value, std::string& said, std::string& error) {
    auto& s = engine_.settings();
    enum class Kind { None, Int, Float, String };
    // The kind a key holds now: reading it as another kind gives the fallback, so two
    // different fallbacks tell.
    auto held = [&] {
        if (!s.has(key)) return Kind::None;
        if (s.getString(key, "\x01") != "\x01" || s.getString(key, "\x02") != "\x02") return Kind::String;
        if (s.getInt(key, 1) != 1 || s.getInt(key, 2) != 2) return Kind::Int;
        return Kind::Float;
    };
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    const std::string text = quoted ? value.substr(1, value.size() - 2) : value;
    // A key keeps its kind; a new key takes the kind its text reads as ("..." keeps text).
    Kind kind = quoted ? Kind::String : held();
    if (kind == Kind::None) kind = isInt(text) ? Kind::Int : isFloat(text) ? Kind::Float : Kind::String;
    if ((kind == Kind::Int && !isInt(text)) || (kind == Kind::Float && !isFloat(text))) {
        error = key + " holds a number; '" + text + "' is not one";
        return false;
    }
    switch (kind) {
    case Kind::Int: s.setInt(key, static_cast<int>(std::strtol(text.c_str(), nullptr, 10))); break;
    case Kind::Float: s.setFloat(key, std::strtof(text.c_str(), nullptr)); break;
    default: s.setString(key, text); break;
    }
    said = "setting " + key + " written";
    return true;
}

bool CommandRunner::touch(const Command& cmd, std::string& said, std::string& error) {
    using K = Command::Kind;
    if (cmd.kind == K::Tap) return tap(cmd.args[0], said, error);
    if (cmd.kind == K::TripleTap || cmd.kind == K::LongPress) return gesture(cmd.kind, cmd.args[0], said, error);
    if (cmd.kind == K::Swipe) return swipe(cmd.args[0], said, error);
    // Shake: the phone swings along x, the way a hand shakes it; the accelerometer is what the
    // app's shake detection reads.
    if (shakeStart_ < 0) {
        const auto rest = engine_.device().acceleration();
        restX_ = rest.x;
        restY_ = rest.y;
        restZ_ = rest.z;
    }
    shakeStart_ = engine_.time();
    said = "the phone is shaken";
    return true;
}

void CommandRunner::shakeStep() {
    if (shakeStart_ < 0) return;
    const double t = engine_.time() - shakeStart_;
    if (t >= kShakeSeconds) {
        engine_.device().setAcceleration(restX_, restY_, restZ_);
        shakeStart_ = -1;
        return;
    }
    const bool left = static_cast<int>(t / 0.1) % 2 != 0;
    engine_.device().setAcceleration(left ? -1.5f : 1.5f, restY_, restZ_);
}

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
        world = world + o.worldRotation() * engine::Vec3{c->center.x * scale.x, c->center.y * scale.y, c->center.z * scale.z};
    }
    engine::Camera* cam = engine::Camera::main();
    const engine::Vec2 screen = engine::Canvas::screenSize();
    if (!cam || screen.x <= 0 || screen.y <= 0) {
        error = "there is no main camera to see " + o.path();
        return false;
    }
    const engine::Vec3 p = cam->worldToScreen(world);
    if (p.z <= 0) {
        error = o.path() + " is behind the camera";
        return false;
    }
    x = p.x;
    y = p.y;
    if (x < 0 || y < 0 || x > screen.x || y > screen.y) {
        error = o.path() + " is off the screen";
        return false;
    }
    return true;
}

bool CommandRunner::tap(const std::string& target, std::string& said, std::string& error) {
    engine::GameObject* o = resolve(target, error);
    if (!o) return false;
    // A tap on a control is the child's finger on its middle: pressed on the way down, clicked
    // when released over it.
    engine::Component* control = nullptr;
    if (auto* b = o->getComponent<engine::Button>()) control = b;
    else if (auto* t = o->getComponent<engine::Toggle>()) control = t;
    else if (auto* e = o->getComponent<engine::EventTrigger>()) control = e;
    if (control) {
        auto* sel = dynamic_cast<engine::Selectable*>(control);
        if (sel ? !sel->acceptsInput() : !control->isActiveAndEnabled()) {
            error = target + " does not take input now (inactive or not interactable)";
            return false;
        }
        if (std::string by; !reachable(*o, by)) {
            error = target + " is covered by " + by;
            return false;
        }
        float x = 0, y = 0;
        if (!screenPointOf(*o, x, y, error)) return false;
        engine::GameObject* hit = engine::UiRaycaster::hit({x, y});
        if (!hit || (hit != o && !hit->isDescendantOf(o))) {
            error = "a touch on " + target + at(x, y) + " reaches no graphic of it";
            return false;
        }
        engine::SimulatedFinger(engine_.input()).tap({x, y}, fingerStart(), kTouchSeconds);
        said = "tapping " + o->path() + at(x, y);
        return true;
    }

    // A tap in the world: the finger goes down and up on the screen, and the gestures make of
    // it what they recognise (a single tap is reported once it cannot be a triple tap).
    float x = 0, y = 0;
    if (!fingerOn(*o, target, x, y, error)) return false;
    auto* utils = Utils::Instance();
    engine::GameObject* under = utils->GetSceneObject3D({x, y});
    if (!under) {
        error = "nothing to touch at " + target;
        return false;
    }
    if (under != o && !under->isDescendantOf(o)) {
        error = "a tap on " + target + " lands on " + under->path();
        return false;
    }
    engine::SimulatedFinger(engine_.input()).tap({x, y}, fingerStart(), kTouchSeconds);
    said = "tapping " + under->path() + at(x, y);
    return true;
}

bool CommandRunner::screenRect(const std::string& target, float& x0, float& y0, float& x1, float& y1, std::string& error) {
    engine::GameObject* o = resolve(target, error);
    if (!o) return false;
    if (o->getComponent<engine::RectTransform>()) {
        const engine::UiRect r = engine::RectTransform::canvasRectOf(*o);
        const engine::Vec2 a = engine::RectTransform::canvasToScreen(r.min), b = engine::RectTransform::canvasToScreen(r.max);
        x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
        return true;
    }
    auto* c = o->getComponent<BodyPartCollider>();
    engine::Camera* cam = engine::Camera::main();
    if (auto* s = c ? nullptr : o->getComponent<engine::SphereCollider>(); s && cam) {
        // A sphere: the square its middle and radius cover on the screen.
        const engine::Vec3 p = cam->worldToScreen(s->worldCenter());
        const engine::Vec3 right = cam->gameObject()->worldRotation() * engine::Vec3{1, 0, 0};
        const engine::Vec3 q = cam->worldToScreen(s->worldCenter() + right * s->worldRadius());
        if (p.z <= 0) {
            error = target + " is behind the camera";
            return false;
        }
        const float r = std::abs(q.x - p.x);
        x0 = p.x - r, y0 = p.y - r, x1 = p.x + r, y1 = p.y + r;
        return true;
    }
    if (!c || !cam) {
        error = target + (c ? " cannot be seen: there is no main camera" : " has no rect and no hit area");
        return false;
    }
    const engine::Vec3 scale = o->lossyScale();
    x0 = y0 = 1e9f;
    x1 = y1 = -1e9f;
    for (int k = 0; k < 8; ++k) {
        const engine::Vec3 local{(c->center.x + ((k & 1) ? 0.5f : -0.5f) * c->size.x) * scale.x,
                                 (c->center.y + ((k & 2) ? 0.5f : -0.5f) * c->size.y) * scale.y,
                                 (c->center.z + ((k & 4) ? 0.5f : -0.5f) * c->size.z) * scale.z};
        const engine::Vec3 p = cam->worldToScreen(o->worldPosition() + o->worldRotation() * local);
        if (p.z <= 0) {
            error = target + " is behind the camera";
            return false;
        }
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return true;
}

bool CommandRunner::gesture(Command::Kind kind, const std::string& target, std::string& said, std::string& error) {
    engine::GameObject* o = resolve(target, error);
    if (!o) return false;
    float x = 0, y = 0;
    if (!fingerOn(*o, target, x, y, error)) return false;
    engine::SimulatedFinger finger(engine_.input());
    if (kind == Command::Kind::TripleTap) {
        finger.taps({x, y}, 3, fingerStart(), kTouchSeconds, kTapGapSeconds);
        said = "triple-tapping " + o->path() + at(x, y);
    } else {
        finger.tap({x, y}, fingerStart(), kLongPressSeconds);  // held still
        said = "pressing " + o->path() + " for " + engine::Log::join(kLongPressSeconds) + " s" + at(x, y);
    }
    return true;
}

bool CommandRunner::swipe(const std::string& direction, std::string& said, std::string& error) {
    if (!gesturesListening(error)) return false;
    // A stroke through the middle of the screen.
    const engine::Vec2 screen = engine::Canvas::screenSize();
    const float half = kSwipeUnits * engine_.input().pixelsPerUnit() / 2;
    const engine::Vec2 c{screen.x / 2, screen.y / 2};
    engine::Vec2 from = c, to = c;
    if (direction == "left") from.x += half, to.x -= half;
    else if (direction == "right") from.x -= half, to.x += half;
    else if (direction == "up") from.y -= half, to.y += half;
    else from.y += half, to.y -= half;
    if (engine_.input().captures(from)) {
        error = "a swipe from" + at(from.x, from.y).substr(3) + " starts on the UI at " + engine::UiRaycaster::hit(from)->path();
        return false;
    }
    engine::SimulatedFinger(engine_.input()).stroke(from, to, fingerStart(), kSwipeSeconds);
    said = "swiping " + direction + " from" + at(from.x, from.y).substr(3) + " to" + at(to.x, to.y).substr(3);
    return true;
}

bool CommandRunner::gesturesListening(std::string& error) const {
    if (engine_.input().recognizerCount() > 0) return true;
    error = "no gestures are listening (the main scene is not running)";
    return false;
}

bool CommandRunner::fingerOn(engine::GameObject& o, const std::string& target, float& x, float& y, std::string& error) {
    if (!gesturesListening(error)) return false;
    if (!screenPointOf(o, x, y, error)) return false;
    if (engine_.input().captures({x, y})) {
        error = "a touch on " + target + " lands on the UI at " + engine::UiRaycaster::hit({x, y})->path();
        return false;
    }
    return true;
}

double CommandRunner::fingerStart() const {
    // Touches given one after the other follow one another, as a finger would.
    const double last = engine_.input().lastQueuedTime();
    return last < 0 ? engine_.time() : std::max(engine_.time(), last + kTapGapSeconds);
}

std::string CommandRunner::at(float x, float y) {
    return " at (" + std::to_string(static_cast<int>(std::lround(x))) + ", " + std::to_string(static_cast<int>(std::lround(y))) + ")";
}

}  // namespace pibo::player
