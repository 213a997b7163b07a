// Commands that operate the app's controls, settings and host messages as the child or the phone would.
#include "player/CommandRunner.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "app/routine/DoMagicCtrl.h"
#include "app/routine/DoMagicMgr.h"
#include "app/routine/MagicFlowerCtrl.h"
#include "app/routine/MagicRubixcubeCtrl.h"
#include "app/routine/MagicSign2Ctrl.h"
#include "app/routine/MagicSignCtrl.h"
#include "app/routine/OneDayMgr.h"
#include "app/routine/TaskInfoExtra.h"
#include "app/routine/WaitInteractCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"
#include "host/DesktopHost.h"

namespace pibo::player {

namespace {

// Takes whole decimal numbers that fit 32 bits. The parse has to stop at the terminator, so "12a"
// fails. Where long is 64 bits, "3000000000" parses without an error and it is the range check
// that turns it down. Empty text needs its own test, because strtol would leave end on the
// terminator and give 0, which looks like a good parse.
bool isInt(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error left here
    // would reject a good number.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    return *end == '\0' && errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
}

// Overflow such as "1e50" comes back as infinity, and strtof also reads the words "inf" and "nan";
// the finite test turns all of these down. Text that passes isInt passes here as well, so a caller
// that tells the two apart has to ask isInt first.
bool isFloat(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    return *end == '\0' && std::isfinite(v);
}

// A null component counts as inactive.
bool activeAndEnabled(const engine::Component* c) { return c && c->isActiveAndEnabled(); }

// The authored bindings of a control's events that name `handler` (with `arg` when given).
bool binds(const std::vector<engine::HandlerBinding>& list, const std::string& handler, const std::string& arg) {
    // An empty arg matches a binding whatever argument it carries, so it cannot be used to ask for
    // a binding without one.
    for (const auto& b : list)
        if (b.handler == handler && (arg.empty() || b.arg == arg)) return true;
    return false;
}

// Whether any event of the control `c` has an authored binding to `handler`.
bool boundTo(engine::Component& c, const std::string& handler, const std::string& arg) {
    // press() uses this for controls it cannot operate, to word its refusal. The control kinds and
    // events looked at here have to stay in step with the ones press() fires, or the reason it
    // gives will be wrong.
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

// A name such as "magic cube" goes to magic() as "cube", the six characters of the prefix cut off.
// Other names are looked up in the condition table and sent through the idle interaction, which
// has to exist in the current scene.
Outcome CommandRunner::activity(const std::string& name) {
    if (name.rfind("magic ", 0) == 0) return magic(name.substr(6));
    static const std::map<std::string, std::string> kConditions = {
        {"exercise", "1_1"}, {"homework", "1_2"}, {"reading", "1_3"}, {"story", "2_1"}};
    auto* mgr = WaitInteractMgr::Instance();
    WaitInteractCtrl* ctrl = mgr ? mgr->ctrl() : nullptr;
    if (!ctrl) return refused("no idle interaction in this scene");
    // at() throws for a name outside the table, so the four names there are the ones that may
    // arrive here; a new activity needs its entry first.
    ctrl->requestInteract(kConditions.at(name));
    return done("asking the backend for " + name + " (" + kConditions.at(name) + ")");
}

Outcome CommandRunner::magic(const std::string& name) {
    auto* mgr = DoMagicMgr::Instance();
    if (!mgr) return refused("no magic shows in this scene");
    // The casts give the branches one common pointer type, which the conditional needs. Names
    // other than ball, birds, cube and fireworks fall to the last branch, the flower trick.
    MagicTrick* trick = name == "ball"        ? static_cast<MagicTrick*>(engine::alive(mgr->doMagicCtrl))
                        : name == "birds"     ? static_cast<MagicTrick*>(engine::alive(mgr->magicSign2Ctrl))
                        : name == "cube"      ? static_cast<MagicTrick*>(engine::alive(mgr->magicRubixcubeCtrl))
                        : name == "fireworks" ? static_cast<MagicTrick*>(engine::alive(mgr->magicSignCtrl))
                                              : static_cast<MagicTrick*>(engine::alive(mgr->magicFlowerCtrl));
    if (!trick) return refused("the " + name + " trick is not in this scene");
    // Tested before the idle interaction is cancelled, so a refused command leaves that
    // interaction as it was.
    if (mgr->running()) return refused("a magic trick is running");
    // As when idle interaction starts it: nothing else is asked for while it runs.
    if (auto* wait = WaitInteractMgr::Instance()) wait->cancelWaitInteractFun();
    trick->work();
    return done("the " + name + " trick starts");
}

// --- commands --------------------------------------------------------------------------------

Outcome CommandRunner::host(const Command& cmd) {
    const std::string& target = cmd.args[0];
    // The target is split at its first dot: "BaiduWakeUp.WakeupResult" gives the receiver
    // "BaiduWakeUp" and the method "WakeupResult". A dot is required, since without one both parts
    // would be the whole text.
    const size_t dot = target.find('.');
    const std::string receiver = target.substr(0, dot), method = target.substr(dot + 1);
    // The receiver is looked up before posting, so the command can report a missing object instead
    // of claiming that a message was delivered.
    if (!engine_.scenes().findByName(receiver, false)) {
        return refused("no active object " + receiver + " to receive " + method);
    }
    if (receiver == "ReceiveAndroidSetting" && method == "HostMethod") {
        host_.sendToken(cmd.args[1]);  // a token: masked from here on
    } else {
        engine_.host().post(receiver, method, cmd.args[1]);
    }
    // The reply names the target and leaves out the argument, which may be the token.
    return done("host -> " + target);
}

// Works the control directly through its own click(), not through queued pointer events as tap()
// does, so the result is known at once. The checks run from missing object to covered control, so
// that the refusal gives the first reason that applies.
Outcome CommandRunner::click(const std::string& target) {
    std::string error;
    engine::GameObject* o = resolve(target, error);
    if (!o) return refused(error);
    auto* b = o->getComponent<engine::Button>();
    // The toggle is looked up when there is no button, so an object with both is treated as a
    // button. Past the null check below, exactly one of b and t is set.
    auto* t = b ? nullptr : o->getComponent<engine::Toggle>();
    engine::Selectable* control = b ? static_cast<engine::Selectable*>(b) : t;
    if (!control) return refused(target + " is not a button or toggle");
    if (!control->acceptsInput()) return refused(target + " does not take input now (inactive or not interactable)");
    if (std::string by; !reachable(*o, by)) return refused(target + " is covered by " + by);
    // The control has the last word: click() may still decline after the checks above have passed.
    if (!(b ? b->click() : t->click())) {
        return refused(target + " does not take input now (inactive or not interactable)");
    }
    return done("clicked " + o->path());
}

// Asks for a state, not for a flip, so repeating the command is harmless. A toggle that is already
// right must still take input and be reachable, or the command is refused.
Outcome CommandRunner::toggle(const std::string& target, bool on) {
    std::string error;
    engine::GameObject* o = resolve(target, error);
    if (!o) return refused(error);
    auto* t = o->getComponent<engine::Toggle>();
    if (!t) return refused(target + " is not a toggle");
    if (!t->acceptsInput()) return refused(target + " does not take input now (inactive or not interactable)");
    if (std::string by; !reachable(*o, by)) return refused(target + " is covered by " + by);
    // Clicked when the state differs, then read again, because a click need not leave the toggle
    // in the wanted state. Asking for "on" when it is on clicks nothing and succeeds.
    if (t->isOn() != on) t->click();
    if (t->isOn() != on) return refused(target + " stays " + (t->isOn() ? "on" : "off"));
    return done(o->path() + (on ? " on" : " off"));
}

// Makes the same checks as click(), in the same order, and then hands over the whole text in one
// call; enterText() can still decline it.
Outcome CommandRunner::type(const std::string& target, const std::string& text) {
    std::string error;
    engine::GameObject* o = resolve(target, error);
    if (!o) return refused(error);
    auto* f = o->getComponent<engine::InputField>();
    if (!f) return refused(target + " is not an input field");
    if (!f->acceptsInput()) return refused(target + " does not take typing now (inactive or not interactable)");
    if (std::string by; !reachable(*o, by)) return refused(target + " is covered by " + by);
    if (!f->enterText(text)) return refused(target + " does not take typing now (inactive, read-only or covered)");
    return done("typed into " + o->path());
}

Outcome CommandRunner::press(const std::string& handler, const std::string& arg) {
    // An unknown handler name is refused before the search, which tells a mistyped name apart from
    // a handler that no active control is bound to.
    if (!engine::HandlerRegistry::instance().has(handler)) return refused("no handler " + handler);
    // The first active control bound to the handler that takes the press; a pointer down and
    // up are two handlers, each pressed by its own name (hold-to-talk is down ... up).
    bool bound = false;
    // These flags and texts outlive the walk: bound and coveredBy record why nothing was pressed
    // and are read when the refusal is worded.
    bool pressed = false;
    std::string where, coveredBy;
    engine_.scenes().walk(
        [&](engine::GameObject& o) {
            std::string by;
            // Worked out once per object, since its components share the answer.
            const bool canReach = reachable(o, by);
            for (const auto& comp : o.components()) {
                engine::Component* c = comp.get();
                // An inactive component is not even noted as bound, so if it is the sole match the
                // refusal says that no active control is bound.
                if (!activeAndEnabled(c)) continue;
                if (auto* sel = dynamic_cast<engine::Selectable*>(c); sel && !sel->acceptsInput()) {
                    // The walk goes on after noting the binding, because a later control bound to
                    // the same handler may take the press.
                    bound = bound || boundTo(*c, handler, arg);
                    continue;
                }
                if (!canReach) {
                    // Bound but under something else: the press cannot get there.
                    if (coveredBy.empty() && boundTo(*c, handler, arg)) {
                        bound = true;
                        // The first covered control is kept for the message; later ones do not
                        // replace it.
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
                        // The field's current text is passed back in, so the press brings no text
                        // of its own.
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
                        // A click is played as the whole sequence of down, up and click. Each call
                        // stands to the left of &&, so all three run even if an earlier one fails,
                        // and hit is true when all of them succeeded.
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
                    pressed = true;
                    where = o.path();
                    // Returning true ends the walk, so one command presses one control even if
                    // several are bound to the handler. A control that declined leaves hit false
                    // and the search continues.
                    return true;
                }
            }
            return false;
        },
        false);
    // coveredBy is tested first because bound is set along with it; the other way round, a covered
    // control would be reported as not taking input.
    if (!pressed)
        return refused(!coveredBy.empty() ? "the control bound to " + handler + " cannot be reached: " + coveredBy
                       : bound            ? "the controls bound to " + handler + " do not take input now"
                               : "no active control is bound to " + handler + (arg.empty() ? "" : " " + arg));
    return done("pressed " + where + " (" + handler + (arg.empty() ? "" : " " + arg) + ")");
}

// All three outcomes end in done(), even when nothing was heard; the text of the reply tells them
// apart.
Outcome CommandRunner::speak(const std::string& text) {
    std::string said;
    switch (host_.speak(text)) {
    case host::DesktopHost::Heard::Recognised:
        said = "the recogniser heard: " + text;
        // The wake-up has been used by this speech. Speech that was recorded, or not heard, leaves
        // the flag set.
        woken_ = false;
        break;
    case host::DesktopHost::Heard::Recorded: said = "recorded: " + text; break;
    case host::DesktopHost::Heard::NotListening:
        said = "the host is not listening (no recognition or recording running); nothing was heard";
        // woken_ comes first: after wake() the advice is to wait, and telling the user to wake
        // again would mislead.
        if (woken_)
            said += "; Pibo answers its name first: let the clock run (wait) until the recogniser listens";
        else if (host_.wakeWordListening())
            said += "; the wake-word engine waits for its name: wake";
        break;
    }
    return done(said);
}

// Reports done() even when the engine is not listening, as saying the name to a deaf phone is no
// failed command. In that case nothing is posted and woken_ keeps its value.
Outcome CommandRunner::wake() {
    if (!host_.wakeWordListening())
        return done("the wake-word engine is not listening; nothing was heard (voice mode: toggle AwakeMgr/Button on)");
    // What the host's wake-word engine reports when it hears Pibo's name.
    engine_.host().post("BaiduWakeUp", "WakeupResult", R"(wp.data&{"errorCode":0,"word":"PiboPibo"})");
    // Remembered so that a speak() given too early can explain that the recogniser is not
    // listening yet.
    woken_ = true;
    return done("the wake-word engine heard: PiboPibo");
}

Outcome CommandRunner::mic(const std::string& file) {
    std::string said, error;
    auto& m = engine_.device().microphone();
    // Taken before the file is queued, so that the difference below is the length of this file
    // alone: with 3.00 s waiting and 4.50 s afterwards, the reply says 1.50 s.
    const double before = m.queuedSeconds();
    if (!m.hearFile(file, error)) return refused(error);
    char len[32];
    std::snprintf(len, sizeof len, "%.2f s", m.queuedSeconds() - before);
    said = "the microphone hears " + file + " next (" + len + ")";
    // The file has been queued by now, so a missing microphone is added as a remark and does not
    // refuse the command.
    if (m.devices().empty()) said += "; the phone has no microphone";
    return done(said);
}

Outcome CommandRunner::visit(const std::string& place) {
    auto* day = OneDayMgr::getActiveInst();
    if (!day) return refused("no day schedule in the scene (is the main scene on?)");
    // The place is stored before handleTaskGuide() runs, so the task info already names this visit
    // when the guide starts. Without a schedule the command has returned above and the old place
    // stays.
    TaskInfoExtra::Instance()->placeName = place;
    day->handleTaskGuide();
    return done("back from " + place);
}

Outcome CommandRunner::set(const std::string& key, const std::string& value) {
    auto& s = engine_.settings();
    enum class Kind { None, Int, Float, String };
    // The kind a key holds now: reading it as another kind gives the fallback, so two
    // different fallbacks tell.
    auto held = [&] {
        if (!s.has(key)) return Kind::None;
        // Two fallbacks are needed because the stored text may equal one of them: a stored "\x01"
        // passes for missing in the first read but differs from "\x02" in the second. In the same
        // way a stored 1 is found by the second integer read. What is neither is taken as a float.
        if (s.getString(key, "\x01") != "\x01" || s.getString(key, "\x02") != "\x02") return Kind::String;
        if (s.getInt(key, 1) != 1 || s.getInt(key, 2) != 2) return Kind::Int;
        return Kind::Float;
    };
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    const std::string text = quoted ? value.substr(1, value.size() - 2) : value;
    // A key keeps its kind; a new key takes the kind its text reads as ("..." keeps text).
    Kind kind = quoted ? Kind::String : held();
    // isInt goes first because whole numbers also read as floats: a new key given 5 becomes an
    // integer, 5.0 a float and 5x a string.
    if (kind == Kind::None) kind = isInt(text) ? Kind::Int : isFloat(text) ? Kind::Float : Kind::String;
    // A key holding an integer refuses 2.5, while one holding a float takes 3. A kind just picked
    // from the text passes by itself.
    if ((kind == Kind::Int && !isInt(text)) || (kind == Kind::Float && !isFloat(text)))
        return refused(key + " holds a number; '" + text + "' is not one");
    switch (kind) {
    // The cast loses nothing, as isInt has already checked the 32-bit range.
    case Kind::Int: s.setInt(key, static_cast<int>(std::strtol(text.c_str(), nullptr, 10))); break;
    case Kind::Float: s.setFloat(key, std::strtof(text.c_str(), nullptr)); break;
    default: s.setString(key, text); break;
    }
    return done("setting " + key + " written");
}

}  // namespace pibo::player
