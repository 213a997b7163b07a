/*
 * Runs a timeline as a three-state clock. play() starts it at zero, update() adds the engine's
 * frame time while it is playing, and the wrap mode decides what happens once the time reaches the
 * duration. The state becomes Stopped only through stop(), so listeners hear of a disable, a call
 * and a natural end alike.
 */
#include "engine/anim/PlayableDirector.h"

#include <array>
#include <cmath>
#include <string>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldBinder.h"

ENGINE_COMPONENT(engine::PlayableDirector)

namespace engine {

void PlayableDirector::serialize(FieldBinder& b) {
    b.field("timeline", timeline_).field("duration", duration_).field("playOnAwake", playOnAwake_);
    static constexpr std::array<const char*, 3> names{"Hold", "Loop", "None"};
    if (b.reading()) {
        std::string mode;
        b.field("wrapMode", mode);
        for (size_t i = 0; i < names.size(); ++i)
            if (mode == names[i]) wrapMode_ = WrapMode(i);
        // An unmatched name leaves wrapMode_ as it was, so it still differs here and is reported;
        // an empty name keeps the current mode silently.
        if (!mode.empty() && mode != names[size_t(wrapMode_)]) b.warn("unknown wrap mode " + mode);
    } else {
        std::string mode = names[size_t(wrapMode_)];
        b.field("wrapMode", mode);
    }
    if (duration_ < 0) duration_ = 0;
}

void PlayableDirector::onEnable() {
    if (playOnAwake_ && !awakePlayed_) {
        // Not reset on disable, so switching the object off and on does not start the timeline
        // twice.
        awakePlayed_ = true;
        play();
    }
}

// A timeline belongs to its object: switching the object off stops it.
void PlayableDirector::onDisable() {
    if (state_ != State::Stopped) stop();
}

void PlayableDirector::play() {
    if (state_ == State::Paused) {
        state_ = State::Playing;
        return;
    }
    if (state_ == State::Playing) return;
    state_ = State::Playing;
    time_ = 0;
}

void PlayableDirector::stop() {
    if (state_ == State::Stopped) return;
    // State and time are settled before the listeners run, so one that calls play() starts afresh
    // and one that calls stop() returns at once.
    state_ = State::Stopped;
    time_ = 0;
    auto listeners = stopped_;  // a listener may add or remove listeners
    for (auto& [id, fn] : listeners)
        if (fn) fn(*this);
}

void PlayableDirector::pause() {
    if (state_ == State::Playing) state_ = State::Paused;
}

void PlayableDirector::resume() {
    if (state_ == State::Paused) state_ = State::Playing;
}

void PlayableDirector::update() {
    if (state_ != State::Playing) return;
    time_ += Engine::current().deltaTime();
    if (time_ < duration_) return;
    switch (wrapMode_) {
    case WrapMode::None: stop(); break;
    // The state stays Playing, so the listeners are not told until something calls stop().
    case WrapMode::Hold: time_ = duration_; break;
    // The overshoot carries into the next round: 5.2 with a duration of 5 gives 0.2. Zero is kept
    // from fmod, which would yield NaN.
    case WrapMode::Loop: time_ = duration_ > 0 ? std::fmod(time_, duration_) : 0; break;
    }
}

int PlayableDirector::addStoppedListener(std::function<void(PlayableDirector&)> fn) {
    int id = nextListener_++;
    stopped_.emplace_back(id, std::move(fn));
    return id;
}

void PlayableDirector::removeStoppedListener(int id) {
    std::erase_if(stopped_, [id](auto& p) { return p.first == id; });
}

}  // namespace engine
