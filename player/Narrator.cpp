/*
 * Prints event records as plain sentences with a time stamp. onRecord() picks the wording by the
 * record's "kind"; most go straight to line(), which writes to the output and then calls onLine.
 * Label texts take a detour through onText(), which holds back a label that is being typed until
 * tick() sees a pause, the text is replaced, or the narrator is destroyed. A held text is printed
 * late but stamped with the time typing began, so time stamps in the output can step backwards.
 */
#include "player/Narrator.h"

#include <cstdio>

namespace pibo::player {

namespace {

// Seconds without a new character after which a label counts as typed out.
constexpr double kTypingPause = 0.5;

// One UTF-8 code point.
bool oneCharacter(const std::string& s) {
    // Counts the first byte and the continuation bytes after it: a three-byte character passes,
    // "ab" stops after one byte and fails.
    if (s.empty()) return false;
    size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return n == s.size();
}

std::string str(const engine::Json& rec, const char* key) {
    // A missing or null key reads as an empty string, so callers need no check of their own; other
    // values come back as JSON text.
    auto it = rec.find(key);
    if (it == rec.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// A label showing a bare progress figure ("45%") changes every frame while a scene loads.
bool isProgress(const std::string& text) {
    // "45%" and "7.5%" pass, and so does a lone "%"; "about 45%" does not.
    if (text.empty() || text.back() != '%') return false;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (!((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) return false;
    return true;
}

std::string hostCall(const engine::Json& rec) {
    const std::string cls = str(rec, "class"), method = str(rec, "method");
    auto arg = [&](size_t i) {
        // The record is const, so "args" must be present; the recorder writes it even for a call
        // without arguments. An index past the end gives an empty string.
        const auto& a = rec["args"];
        return i < a.size() ? (a[i].is_string() ? a[i].get<std::string>() : a[i].dump()) : std::string();
    };
    // Checked first, so a failed call is told as a failure whichever method it was.
    if (!str(rec, "error").empty()) return "host call " + cls + "." + method + " failed: " + str(rec, "error");
    if (method == "jumpMain") return "the host opens its screen " + arg(0);
    if (method == "jumpLogin")
        return "the host shows its login (send a token: host ReceiveAndroidSetting.HostMethod TOKEN)";
    if (method == "installApk") return "the host is asked to install " + arg(0) + " (not run here)";
    if (method == "reload") return "the host restarts the app";
    if (method == "StartRecogn") return "the recogniser listens (speak TEXT)";
    if (method == "StartWakeUp") return "the wake-word engine listens";
    if (method == "startRecording")
        return "the microphone records (speak TEXT to say something, or mic FILE.wav before holding)";
    if (method == "start_tts") return "the host's own voice is asked to speak";
    if (method == "startChat") return "Spark is asked: " + arg(0);
    // Empty means the call is not worth telling, and onRecord() then prints nothing.
    return {};
}

}  // namespace

void Narrator::line(double t, const std::string& text) {
    std::fprintf(out_, "[%7.2f] %s\n", t, text.c_str());
    // Flushed line by line, so the output is up to date even when it goes to a pipe or a file.
    std::fflush(out_);
    if (onLine) onLine(text);
}

void Narrator::say(const std::string& text) {
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void Narrator::tick(double now) {
    for (auto& [path, label] : labels_)
        if (label.held && now - label.changedAt >= kTypingPause) tell(label);
}

void Narrator::flushTyping() {
    for (auto& [path, label] : labels_)
        if (label.held) tell(label);
}

// Clears the hold first, then prints with the start time; an empty text or progress figure ends
// quietly.
void Narrator::tell(Label& label) {
    label.held = false;
    if (!label.text.empty() && !isProgress(label.text)) line(label.heldSince, "screen shows: " + label.text);
}

void Narrator::onText(double t, const std::string& path, const std::string& text) {
    Label& label = labels_[path];
    // Grows only when the old text is a true prefix of a longer new one: "He" to "Hel" does, "He"
    // to "Ha" or "He" again does not.
    const bool grows = text.size() > label.text.size() && text.compare(0, label.text.size(), label.text) == 0;
    // Typing starts with one character on an empty label and goes on while characters keep coming.
    const bool typing = grows && (label.text.empty() ? oneCharacter(text) : t - label.changedAt < kTypingPause);
    // Must come before the text is overwritten, or the sentence typed so far would be lost.
    if (label.held && !grows) tell(label);
    label.text = text;
    label.changedAt = t;
    if (typing) {
        // "H" at 1.0, "He" at 1.1 and "Hey" at 1.2 keep the start at 1.0; a tick at 1.8 prints
        // "Hey" stamped 1.00.
        if (!label.held) label.heldSince = t;
        label.held = true;
        return;
    }
    // A text set in one go is told at once. One that grew after too long a pause while still held
    // is left for tick().
    if (!label.held && !text.empty() && !isProgress(text)) line(t, "screen shows: " + text);
}

void Narrator::onRecord(const engine::Json& rec) {
    const double t = rec.value("t", 0.0);
    const std::string kind = str(rec, "kind");
    if (kind == "text") return onText(t, str(rec, "path"), str(rec, "text"));
    if (kind == "say") {
        line(t, "Pibo says: " + str(rec, "text"));
    } else if (kind == "voice") {
        char len[32];
        std::snprintf(len, sizeof len, "%.1f s", rec.value("length", 0.0));
        line(t, "plays " + str(rec, "clip") + " (" + len + ") on " + str(rec, "source"));
    } else if (kind == "motion") {
        line(t, "motion " + str(rec, "state") + " on " + str(rec, "path") +
                    (rec.value("known", true) ? "" : " (no such state)"));
    } else if (kind == "toast") {
        line(t, "toast: " + str(rec, "text"));
    } else if (kind == "scene") {
        // The other scene steps are passed over.
        if (str(rec, "what") == "activated") line(t, "scene " + str(rec, "scene") + " is on screen");
    } else if (kind == "show") {
        std::string images;
        // Builds " (a, b", and the closing bracket is added below only when there was an image.
        if (auto it = rec.find("images"); it != rec.end() && it->is_array())
            for (auto& i : *it)
                images += (images.empty() ? " (" : ", ") + (i.is_string() ? i.get<std::string>() : i.dump());
        line(t, "shows " + str(rec, "path") + (images.empty() ? "" : images + ")"));
    } else if (kind == "active") {
        // A level model of Pibo coming on: Pibo has changed form.
        const std::string path = str(rec, "path");
        // Only direct children count: "player1-5/X" is told, "player1-5/X/Y" is not.
        const std::string root = "player1-5/";
        if (rec.value("active", false) && path.rfind(root, 0) == 0 && path.find('/', root.size()) == std::string::npos)
            line(t, "Pibo now shows its model " + path.substr(root.size()));
    } else if (kind == "webview") {
        const std::string what = str(rec, "what");
        if (what == "finished")
            line(t, "the web page " + str(rec, "url") + " has loaded: " + str(rec, "title"));
        else if (what == "error")
            line(t, "the web page " + str(rec, "url") + " could not load: " + str(rec, "error"));
        else if (what == "close_asked")
            line(t,
                 std::string("the web page asked to close: ") + (rec.value("allowed", false) ? "closing" : "refused"));
        else if (what == "destroyed")
            line(t, "the web page " + str(rec, "url") + " is closed");
    } else if (kind == "glow") {
        line(t, rec.value("on", false) ? "Pibo glows" : "Pibo's glow fades");
    } else if (kind == "sky") {
        line(t, "the sky is now " + str(rec, "material"));
    } else if (kind == "host_call") {
        // Calls without a sentence of their own stay silent.
        const std::string s = hostCall(rec);
        if (!s.empty()) line(t, s);
    } else if (kind == "http") {
        // The cloud recognition of the microphone button: the one request a child's voice makes.
        const std::string url = str(rec, "url");
        // 11 is the length of "/server_api", so this tests how the URL ends.
        if (url.size() >= 11 && url.compare(url.size() - 11, 11, "/server_api") == 0)
            line(t, "the recording goes to speech recognition");
    } else if (kind == "log") {
        const std::string level = str(rec, "level");
        // Plain log lines are left out; other levels are told with the level in front.
        if (level != "log" && level != "Log") line(t, "[" + level + "] " + str(rec, "line"));
    }
}

}  // namespace pibo::player
