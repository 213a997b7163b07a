/*
 * Turns engine and host callbacks into records of the engine's event log. The constructor hooks a
 * small function onto each observer slot, and each one builds a JSON record and passes it to
 * record(). HTTP requests are shortened and masked on the way. tick() adds what no callback
 * reports: it compares the emission colours of the model on show from frame to frame. The hooks
 * hold a reference to the event log, so the destructor takes them out again and needs the engine
 * and the host still alive.
 */
#include "player/EventRecorder.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Renderer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/log/Log.h"
#include "engine/log/SecretMasker.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Text.h"
#include "host/DesktopHost.h"

namespace pibo::player {

namespace {

// A JSON body is cut value by value, the way the event log cuts a long text, so it stays JSON:
// the Base64 audio of a recognition request shrinks and every key and other value stays as sent.
void shortenLongStrings(engine::Json& j) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s.size() <= engine::EventLog::kLongText) return;
        // Steps back while the first dropped byte is a UTF-8 continuation byte. If a three-byte
        // character starts one byte before the cut, the cut moves back by one and the character is
        // dropped whole rather than split.
        size_t cut = engine::EventLog::kKeptText;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        j = s.substr(0, cut) + "... (" + std::to_string(s.size()) + " bytes)";
    } else if (j.is_structured()) {
        // Goes down through arrays and objects alike; iterating by reference changes the values in
        // place.
        for (auto& v : j) shortenLongStrings(v);
    }
}

// The feeding glow at least doubles an emission at once (other changes, such as the face cover
// of the day, are smaller steps) and puts the old value back when it ends.
constexpr float kGlowStep = 1.9f;

// Chains `fn` after whatever observer is already there.
template <class F, class G>
void chain(F& slot, G fn) {
    // Copied before the slot is overwritten: the new function owns the old one and calls it first.
    F before = slot;
    slot = [before, fn](auto&&... a) {
        if (before) before(a...);
        fn(a...);
    };
}
}  // namespace

EventRecorder::EventRecorder(engine::Engine& engine, host::DesktopHost& host) : engine_(engine), host_(host) {
    auto& ev = engine.events();

    chain(engine.scenes().onSceneEvent, [&ev](const std::string& scene, const std::string& what) {
        ev.record("scene", {{"scene", scene}, {"what", what}});
    });

    chain(engine.http().onSend, [&ev](const engine::HttpRequest& r) {
        engine::Json d = r.describe();
        // Short bodies are left exactly as sent; only long ones are parsed and rewritten.
        if (auto body = d.find("body"); body != d.end() && body->is_string() &&
                                        body->get_ref<const std::string&>().size() > engine::EventLog::kLongText) {
            engine::Json parsed = engine::Json::parse(body->get<std::string>(), nullptr, false);
            // Parsing runs without exceptions, so a body that is not JSON comes back as discarded
            // and stays as it was.
            if (!parsed.is_discarded()) {
                shortenLongStrings(parsed);
                *body = parsed.dump(-1, ' ', false, engine::Json::error_handler_t::replace);
            }
        }
        // Form fields are [name, value] pairs; a credential's value never leaves in the clear.
        for (auto& f : d["fields"])
            if (f.is_array() && f.size() == 2 && f[0].is_string() &&
                engine::SecretMasker::isSecretKey(f[0].get<std::string>()))
                f[1] = std::string(engine::SecretMasker::kMask);
        ev.record("http", d);
    });

    host.onCall = [&ev](const host::DesktopHost::CallRecord& c) {
        engine::Json args = engine::Json::array();
        for (auto& a : c.args) args.push_back(a.toJson());
        engine::Json rec = {{"class", c.className}, {"method", c.method}, {"args", args}, {"call", c.kind}};
        // The keys are left out when there is nothing to tell; the narrator reads a missing
        // "error" as a call that went through.
        if (!c.result.isNone()) rec["result"] = c.result.toJson();
        if (!c.error.empty()) rec["error"] = c.error;
        ev.record("host_call", rec);
    };

    chain(engine.settings().onSet, [&ev](const std::string& key, const engine::SettingValue& v) {
        // The setting is a variant; visiting it keeps a number a number in the record instead of
        // making it text.
        engine::Json value = std::visit([](const auto& x) { return engine::Json(x); }, v);
        ev.record("setting", {{"key", key}, {"value", value}});
    });

    chain(engine.onActiveChanged, [&ev](engine::GameObject& o, bool on) {
        ev.record("active", {{"path", o.path()}, {"active", on}});
    });

    chain(engine::AudioSystem::of(engine).onPlay, [&ev](const engine::AudioPlayEvent& p) {
        ev.record("voice", {{"source", p.path},
                            {"clip", p.clip},
                            {"length", p.length},
                            {"volume", p.volume},
                            {"loop", p.loop},
                            {"oneShot", p.oneShot}});
    });

    chain(engine::AnimationSystem::of(engine).onPlay, [&ev](const engine::MotionEvent& m) {
        // The animator sits on the rig object, the last part of the path.
        const auto slash = m.path.rfind('/');
        // A path without a slash is already the rig's name; otherwise "A/B/Rig" gives "Rig".
        const std::string rig = slash == std::string::npos ? m.path : m.path.substr(slash + 1);
        ev.record("motion",
                  {{"path", m.path}, {"state", m.state}, {"rig", rig}, {"layer", m.layer}, {"known", m.known}});
    });

    chain(engine::AnimationSystem::of(engine).onSkybox, [&ev](const engine::Material& m) {
        ev.record("sky", {{"material", m.name()}});
    });

    // Text observers and log sinks are registered globally, not on this engine, so their ids are
    // kept for removal.
    textObserver_ = engine::Text::addObserver([&ev](const std::string& path, const std::string& text) {
        ev.record("text", {{"path", path}, {"text", text}});
    });

    logSink_ = engine::Log::addSink([&ev](engine::LogLevel level, const std::string& line) {
        // A failure while recording must not log into itself.
        static thread_local bool inside = false;
        // Drops only lines logged by this thread from within record(); the flag is per thread, so
        // other threads' lines still pass.
        if (inside) return;
        inside = true;
        ev.record("log", {{"level", std::string(engine::Log::levelName(level))}, {"line", line}});
        inside = false;
    });
}

void EventRecorder::tick() {
    engine::GameObject* models = engine_.scenes().find("player1-5");
    engine::GameObject* shown = nullptr;
    // Takes the first active child; the loop does not run when the parent object was not found.
    for (size_t i = 0; models && i < models->childCount() && !shown; ++i)
        if (models->child(i)->activeInHierarchy()) shown = models->child(i);
    // With no model on show the remembered emissions stay as they are until one appears.
    if (!shown) return;
    std::vector<engine::Renderer*> renderers;
    shown->getComponentsInChildren(renderers);
    std::map<std::string, float> now;
    for (auto* r : renderers)
        for (size_t i = 0; i < r->materialCount(); ++i)
            if (auto m = r->effectiveMaterial(i); m && m->hasColor("_EmissionColor")) {
                const engine::Color c = m->getColor("_EmissionColor");
                // The brightest channel stands for the colour. Materials that share a name share
                // one entry, and the last one read wins.
                now[m->name()] = std::max({c.r, c.g, c.b});
            }
    if (glowBase_.empty()) {
        // A rise from 0.4 to 0.8 starts a glow, since 0.8 is above 1.9 * 0.4 = 0.76; a rise to 0.7
        // does not. Zero is left out because any value would pass against it.
        for (const auto& [name, b] : now)
            if (auto was = lastEmission_.find(name);
                was != lastEmission_.end() && was->second > 0 && b >= kGlowStep * was->second)
                glowBase_[name] = was->second;
        if (!glowBase_.empty()) engine_.events().record("glow", {{"path", shown->path()}, {"on", true}});
    } else {
        bool back = true;
        // The glow ends when all raised materials are within one percent of their old value: for
        // 0.4 that is 0.404. A material no longer on show does not hold it up.
        for (const auto& [name, base] : glowBase_)
            if (auto it = now.find(name); it != now.end() && it->second > base * 1.01f) back = false;
        if (back) {
            glowBase_.clear();
            engine_.events().record("glow", {{"path", shown->path()}, {"on", false}});
        }
    }
    // Updated during a glow too, while glowBase_ keeps the values from before it.
    lastEmission_ = std::move(now);
}

EventRecorder::~EventRecorder() {
    engine::Log::removeSink(logSink_);
    engine::Text::removeObserver(textObserver_);
    engine_.http().onSend = nullptr;
    engine_.scenes().onSceneEvent = nullptr;
    engine_.settings().onSet = nullptr;
    engine_.onActiveChanged = nullptr;
    engine::AudioSystem::of(engine_).onPlay = nullptr;
    engine::AnimationSystem::of(engine_).onPlay = nullptr;
    engine::AnimationSystem::of(engine_).onSkybox = nullptr;
    host_.onCall = nullptr;
}

}  // namespace pibo::player
