/*
 * Turns one line of console or script text into a Command, or into an error message that says what
 * form was expected. The line is trimmed, its first word is looked up in a verb table, and a
 * switch on the resulting kind checks the remaining text and fills the arguments and numbers. The
 * small helpers above parse() do the cutting and the number checks and keep no state, so lines can
 * be parsed in any order. Only the syntax is judged here: whether a target or a file exists is
 * left to whoever carries the command out. A new verb needs an entry in the table, a case in the
 * switch and a line in the help text.
 */
#include "player/Command.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace pibo::player {

namespace {

// Strips blanks, tabs and line ends from both sides, so a script line ending in "\r\n" parses like
// a typed one. Text made only of such characters gives an empty string.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Splits off the first word; `rest` is what follows, trimmed.
std::string firstWord(const std::string& s, std::string& rest) {
    // `s` and `rest` must be two different strings: `rest` is overwritten before the word is cut
    // from `s`. `s` should also come in trimmed, since a leading blank would give an empty word.
    size_t e = s.find_first_of(" \t");
    if (e == std::string::npos) {
        rest.clear();
        return s;
    }
    rest = trim(s.substr(e));
    return s.substr(0, e);
}

// Accepts the text only if strtod uses all of it: "1.5" passes, "1.5s" stops at the 's' and fails.
// Infinity and NaN are refused too, so the range checks in parse() only meet finite values. `out`
// may be changed even when the answer is false.
bool toNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// "Class.method": two non-empty names.
bool qualified(const std::string& s) {
    // Only the first dot is looked at, so "A.b.c" passes with "b.c" as its second name, while ".b"
    // and "A." fail.
    size_t dot = s.find('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < s.size() && s.find_first_of(" \t") == std::string::npos;
}

}  // namespace

// Blank and comment lines count as success with Kind::None, so a caller has to look at the kind
// before acting. After a failure `out` may already hold the verb, the kind or some numbers and
// should not be used.
bool Command::parse(const std::string& rawLine, Command& out, std::string& error) {
    // Starts from a fresh Command, so arguments and numbers from an earlier line cannot leak into
    // this one when the caller reuses the object.
    out = Command{};
    std::string line = trim(rawLine);
    if (line.empty() || line[0] == '#') return true;

    std::string rest;
    out.verb = firstWord(line, rest);
    // A trailing "# ..." is a comment too, except where the rest of the line is free text
    // (a payload or a spoken sentence may hold '#').
    static const char* freeText[] = {"host", "type", "speak", "set", "press"};
    // The verb decides this before the table lookup, because the comment has to be gone before the
    // cases below check how many words are left.
    bool isFree = false;
    for (const char* v : freeText) isFree = isFree || out.verb == v;
    if (!isFree) {
        // A '#' opens a comment only at the start of the rest or after a blank or tab. "wait 2 #
        // pause" leaves "2", but "tap a#b" keeps its whole target.
        for (size_t i = 0; i < rest.size(); ++i)
            if (rest[i] == '#' && (i == 0 || rest[i - 1] == ' ' || rest[i - 1] == '\t')) {
                rest = trim(rest.substr(0, i));
                break;
            }
    }
    // Two verbs may share a kind, as "quit" and "exit" do; `out.verb` still keeps the word that
    // was typed. The lookup is case-sensitive.
    static const std::map<std::string, Kind> verbs = {
        {"wait", Kind::Wait},
        {"host", Kind::Host},
        {"tap", Kind::Tap},
        {"triple_tap", Kind::TripleTap},
        {"long_press", Kind::LongPress},
        {"swipe", Kind::Swipe},
        {"shake", Kind::Shake},
        {"click", Kind::Click},
        {"toggle", Kind::Toggle},
        {"type", Kind::Type},
        {"press", Kind::Press},
        {"speak", Kind::Speak},
        {"wake", Kind::Wake},
        {"set", Kind::Set},
        {"accel", Kind::Accel},
        {"mic", Kind::Mic},
        {"hold", Kind::Hold},
        {"quit", Kind::Quit},
        {"exit", Kind::Quit},
        {"help", Kind::Help},
        {"screenshot", Kind::Screenshot},
        {"mouse", Kind::Mouse},
        {"where", Kind::Where},
        {"activity", Kind::Activity},
        {"mouse", Kind::Mouse},
        {"where", Kind::Where},
        {"stick", Kind::Stick},
        {"visit", Kind::Visit},
        {"interact", Kind::Interact},
        {"stars", Kind::Stars},
        {"stats", Kind::Stats},
        {"webpage", Kind::WebPage},
    };
    auto it = verbs.find(out.verb);
    if (it == verbs.end()) {
        error = "unknown command '" + out.verb + "' (type 'help')";
        return false;
    }
    out.kind = it->second;
    // Sets the error and returns false, so a case can refuse the line with a single `return
    // usage(...)`. The text is copied into `error`, which lets callers pass the c_str() of a
    // temporary.
    auto usage = [&](const char* form) {
        error = std::string("usage: ") + form;
        return false;
    };

    switch (out.kind) {
    case Kind::Wait:
        // Zero is a valid wait; a missing number fails as well, because toNumber() refuses empty
        // text.
        if (!toNumber(rest, out.number) || out.number < 0) return usage("wait SECONDS");
        out.args = {rest};
        return true;
    case Kind::Host: {
        std::string payload;
        std::string target = firstWord(rest, payload);
        // `payload` only serves to split off the target here; firstWord() has trimmed it, so the
        // argument is cut again from `line` below.
        if (!qualified(target)) return usage("host RECEIVER.METHOD PAYLOAD");
        // The payload is the rest of the line exactly as typed after one separator.
        size_t at = line.find(target, out.verb.size()) + target.size();
        // Skips a single separator, so further blanks belong to the payload. For "host A.b  x" the
        // target ends at index 8, `at` becomes 9 and the payload is " x". Blanks at the very end
        // of the line went with the first trim.
        if (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        out.args = {target, line.substr(std::min(at, line.size()))};
        return true;
    }
    case Kind::Tap:
    case Kind::TripleTap:
    case Kind::LongPress:
    case Kind::Click:
    case Kind::Mouse:
    case Kind::Where:
        // The target has to be one word, so an object path with a blank in it cannot be addressed
        // by these verbs.
        if (rest.empty() || rest.find_first_of(" \t") != std::string::npos)
            return usage((out.verb + " TARGET").c_str());
        out.args = {rest};
        return true;
    case Kind::Activity: {
        static const std::set<std::string> kNames = {"exercise",   "homework",        "reading",
                                                     "story",      "magic ball",      "magic birds",
                                                     "magic cube", "magic fireworks", "magic flower"};
        // The whole rest is compared, since some names consist of two words. "magic ball" needs
        // exactly one space between them, and "magic" alone is refused.
        if (!kNames.count(rest))
            return usage("activity exercise|homework|reading|story|magic ball|birds|cube|fireworks|flower");
        out.args = {rest};
        return true;
    }
    case Kind::Swipe:
        if (rest != "left" && rest != "right" && rest != "up" && rest != "down")
            return usage("swipe left|right|up|down");
        out.args = {rest};
        return true;
    case Kind::Shake:
    case Kind::Quit:
    case Kind::Help:
    case Kind::Stars:
    case Kind::Stats:
        // These verbs take nothing, and the usage text is simply the verb as typed, so "exit now"
        // is answered with "usage: exit".
        if (!rest.empty()) return usage(out.verb.c_str());
        return true;
    case Kind::Toggle: {
        std::string state;
        std::string target = firstWord(rest, state);
        // `state` is everything after the target, so "toggle A on now" compares "on now" and is
        // refused.
        if (target.empty() || (state != "on" && state != "off")) return usage("toggle TARGET on|off");
        out.args = {target, state};
        return true;
    }
    case Kind::Type: {
        std::string text;
        std::string target = firstWord(rest, text);
        // Only the target is required. An empty text is accepted and arrives as an empty second
        // argument.
        if (target.empty()) return usage("type TARGET TEXT");
        out.args = {target, text};
        return true;
    }
    case Kind::Press: {
        std::string arg;
        std::string handler = firstWord(rest, arg);
        // The argument is optional, but an empty string is stored for it all the same, because
        // CommandRunner::run() reads args[1] without checking the size.
        if (!qualified(handler)) return usage("press Class.method [ARG]");
        out.args = {handler, arg};
        return true;
    }
    case Kind::Wake:
        if (!rest.empty()) return usage("wake");
        return true;
    case Kind::WebPage:
        if (!rest.empty() && rest != "close" && rest != "browser") return usage("webpage [close|browser]");
        // Stored even when empty: run() reads args[0] for this kind, and the empty string stands
        // for the plain "webpage" form.
        out.args = {rest};
        return true;
    case Kind::Screenshot:
        // The rest is not split, so a file name may contain blanks. A '#' after a blank would
        // still have cut it off above.
        if (rest.empty()) return usage("screenshot FILE.png");
        out.args = {rest};
        return true;
    case Kind::Mic:
        if (rest.empty()) return usage("mic FILE.wav");
        out.args = {rest};
        return true;
    case Kind::Hold: {
        std::string secs;
        std::string target = firstWord(rest, secs);
        // "hold A 2" gives number 2 and the arguments "A" and "2". Anything after the seconds ends
        // up in `secs` and makes the number check fail.
        if (target.empty() || !toNumber(secs, out.number) || out.number < 0) return usage("hold TARGET SECONDS");
        out.args = {target, secs};
        return true;
    }
    case Kind::Stick: {
        // Two strings take turns because firstWord() must not read and write the same one: `more`
        // receives the remainder, which then becomes the next `r`.
        std::string r = rest, more;
        std::string side = firstWord(r, more);
        if (side != "left" && side != "right") return usage("stick left|right X Y SECONDS");
        r = more;
        for (int i = 0; i < 3; ++i) {
            std::string w = firstWord(r, more);
            // A missing value shows up here as an empty word, which is not a number.
            if (!toNumber(w, out.xyz[i])) return usage("stick left|right X Y SECONDS");
            r = more;
        }
        // Leftover words are refused together with values out of range; -1, 1 and zero seconds are
        // still allowed. "stick left 0.5 1 2" gives X 0.5, Y 1 and 2 seconds.
        if (!r.empty() || out.xyz[2] < 0 || std::fabs(out.xyz[0]) > 1 || std::fabs(out.xyz[1]) > 1)
            return usage("stick left|right X Y SECONDS (X and Y from -1 to 1)");
        // The seconds are repeated in `number`, where wait and hold keep theirs too.
        out.number = out.xyz[2];
        out.args = {side};
        return true;
    }
    case Kind::Visit:
        // Only the form is checked; an unknown place name passes this point.
        if (rest.empty() || rest.find_first_of(" \t") != std::string::npos) return usage("visit PLACE");
        out.args = {rest};
        return true;
    case Kind::Interact: {
        std::string condition;
        std::string kind = firstWord(rest, condition);
        // The kind has to be a whole number from 0 to 5, so "2.5" fails the floor comparison. The
        // condition is optional at this step but may not hold a second word.
        if (!toNumber(kind, out.number) || out.number < 0 || out.number > 5 || out.number != std::floor(out.number) ||
            condition.find_first_of(" \t") != std::string::npos)
            return usage("interact KIND [CONDITION]");
        // "interact 5" becomes the arguments "5" and "5_1", while "interact 4" stays without a
        // condition and is refused by the next check.
        if (condition.empty() && out.number == 5) condition = "5_1";
        if (condition.empty()) return usage("interact KIND CONDITION (only the magic show, 5, goes without)");
        out.args = {kind, condition};
        return true;
    }
    case Kind::Speak:
        if (rest.empty()) return usage("speak TEXT");
        out.args = {rest};
        return true;
    case Kind::Set: {
        std::string value;
        std::string key = firstWord(rest, value);
        // Unlike type, an empty value is refused. The key ends at the first blank, and the value
        // may contain blanks and '#'.
        if (key.empty() || value.empty()) return usage("set KEY VALUE");
        out.args = {key, value};
        return true;
    }
    case Kind::Accel: {
        std::string r = rest;
        // Takes exactly three finite numbers with no limit on their size. They travel in `xyz`,
        // and `args` stays empty.
        for (int i = 0; i < 3; ++i) {
            std::string more;
            std::string w = firstWord(r, more);
            if (!toNumber(w, out.xyz[i])) return usage("accel X Y Z");
            r = more;
        }
        if (!r.empty()) return usage("accel X Y Z");
        return true;
    }
    // No verb in the table maps to None, so parsing does not get here; the case completes the
    // switch.
    case Kind::None: break;
    }
    return true;
}

// Returns a string literal, so the caller must not free it. The list is written by hand and is not
// derived from the verb table.
const char* Command::help() {
    return "commands (one per line, '#' starts a comment line):\n"
           "  wait SECONDS                 let the clock run\n"
           "  host RECEIVER.METHOD PAYLOAD send a host message (the rest of the line is the payload)\n"
           "  tap|triple_tap|long_press TARGET\n"
           "                               touch TARGET: object path, part:head|body|hand|foot, field:Class.field,\n"
           "                               star:first (the first question star that stars lists)\n"
           "                               (a single tap is reported 0.4 s after it, touches in a row are 0.1 s "
           "apart)\n"
           "  swipe left|right|up|down     swipe through the middle of the screen\n"
           "  shake                        shake the phone\n"
           "  click TARGET                 click a button or toggle\n"
           "  toggle TARGET on|off         set a toggle\n"
           "  type TARGET TEXT             set an input field's text\n"
           "  press Class.method [ARG]     press the control bound to that handler\n"
           "  wake                         call Pibo by its name (voice mode: toggle AwakeMgr/Button on)\n"
           "  speak TEXT                   say TEXT to the listening recogniser\n"
           "  set KEY VALUE                write the local settings store (\"quoted\" keeps text)\n"
           "  accel X Y Z                  set the accelerometer reading\n"
           "  screenshot FILE              write the window's picture to a PNG file (with --window)\n"
           "  mouse TARGET                 click the mouse at the middle of TARGET in the window\n"
           "  where TARGET                 where TARGET is on the screen (pixels, origin lower left)\n"
           "  mic FILE.wav                 the microphone hears the WAV file next (silence after it)\n"
           "  hold TARGET SECONDS          press and hold a control (hold-to-talk), let the clock run, release\n"
           "  activity exercise|homework|reading|story\n"
           "                               ask the backend for that activity now, as a voice keyword does\n"
           "                               (the story asks first: click btn_yes or btn_no of its question)\n"
           "  activity magic ball|birds|cube|fireworks|flower\n"
           "                               start that magic trick now, whatever the level would choose\n"
           "  stick left|right X Y SECONDS hold a roaming stick at (X, Y), each -1..1, for SECONDS of clock time\n"
           "                               (left walks: Y forward, X sideways; right turns with X, moves the camera "
           "with Y;\n"
           "                               roaming is switched on with: toggle MainCanvas/RoamToggle on)\n"
           "  visit PLACE                  the child is back from a centre: StoryCenter, LessonCenter, "
           "ChallengeCenter,\n"
           "                               EvaCenter or ExpCenter (the task guide decides what it earns)\n"
           "  interact KIND [CONDITION]    what the backend has Pibo do at its next idle ask: interact 4 4_1\n"
           "                               (the ball game), interact 5 (a magic show of Pibo's level)\n"
           "  stars                        the question stars in the world (tap one by its path, then click\n"
           "                               PopupCanvas/AIQuestMgr/AIQ&A/yes or .../no to answer A or B)\n"
           "  stats                        what the engine holds now: tasks, timers, tweens, objects, requests\n"
           "                               in flight and the process's resident memory (also a \"stats\" event)\n"
           "  webpage                      the web page open over the scene (a mini-game or the questionnaire)\n"
           "  webpage close                the page asks to close itself (the app refuses; its close button closes)\n"
           "  webpage browser              open that page in the system's browser\n"
           "  quit                         leave\n"
           "examples: press SwitchBGMgr.TurnOnSwitchInterface, press SwitchBGMgr.SwitchBG 7, press "
           "SwitchBGMgr.UpdateBG\n"
           "          (the sky); press ExpTimeMgr.DisplaySub / ExpTimeMgr.CloseSub (the experience countdown)\n"
           "          coins: click MainCanvas/HUD/PcoinCtrl/View/frame (what coins are), click "
           "MainCanvas/BuyEnergonBtn,\n"
           "          type PopupCanvas/BuyEnergonView/content/InputField 2, click "
           "PopupCanvas/BuyEnergonView/content/buyBtn;\n"
           "          exchange (when the energy is used up): click CharacterPrefab/Canvas/EPDepletingView/Btn, then\n"
           "          click CharacterPrefab/Canvas/ExchangeEPPanel/IncreaBtn|DecreaBtn|ExchangeBtn|ReturnBtn;\n"
           "          a task while roaming: click CharacterPrefab/Canvas/Sticks/TaskBtn, then (once it has spoken)\n"
           "          click CharacterPrefab/Canvas/GetTaskPanel/content/btn; back from the centre: visit PLACE\n"
           "  the ball game: interact 4 4_1, wait until Pibo asks, click PopupCanvas/PlayBallInquiryUI/btn_yes (pay a\n"
           "          coin and play), where / tap field:ReceiveBallGame.curBall (the ball in flight: where it is, "
           "catch it),\n"
           "          click PopupCanvas/PlayBallEndUI/btn_yes (end)\n"
           "  web games: interact 4 4_2 (or 4_3), then press WebGameCtrl.onYesClick / onNoClick (play for 1 P币 or "
           "not),\n"
           "          press WebGameCtrl.onCloseClick (close it); the questionnaire: interact 0 0_2, press "
           "PsychQueCtrl.onCloseClick\n";
}

}  // namespace pibo::player
