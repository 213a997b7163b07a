/*
 * Keeps playback as start times on the engine clock and works out positions from them, while the
 * sink is told of starts, stops, pauses and volumes. One main voice and a list of one-shots share
 * the pitch, volume, mute and pause state. Pausing freezes now(), and unPause() moves the start
 * times forward by the gap. The spectrum and loudness queries read the main clip's samples at the
 * frame playFrame() gives.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

ENGINE_COMPONENT(engine::AudioSource)

namespace engine {

void AudioSource::serialize(FieldBinder& b) {
    b.field("clip", clip_).field("volume", volume_).field("loop", loop_).field("mute", mute_);
    b.field("pitch", pitch_).field("playOnAwake", playOnAwake_);
    if (b.reading()) {
        volume_ = std::clamp(volume_, 0.f, 1.f);
        // Written as a negation so that NaN falls back to 1 too; position and time sums rely on a
        // positive pitch.
        if (!(pitch_ > 0)) pitch_ = 1;
    }
}

void AudioSource::onEnable() {
    // The flag is set only when there is a clip, so a source enabled without one can still start
    // on a later enable.
    if (playOnAwake_ && !awakePlayed_ && clip_) {
        awakePlayed_ = true;
        play();
    }
}

void AudioSource::onDisable() { stop(); }

double AudioSource::now() const {
    if (paused_) return pausedAt_;
    auto* e = Engine::currentOrNull();
    return e ? e->time() : 0;
}

// Started at 10 with pitch 2, a voice at clock 13 is 6 seconds into its clip.
double AudioSource::position(const Voice& v) const { return (now() - v.startAt) * pitch_; }

bool AudioSource::sounding(const Voice& v, bool looping) const {
    if (!v.clip) return false;
    const double len = v.clip->length();
    // A loop has no end on the clock, but a clip of zero length never counts as sounding.
    if (looping) return len > 0;
    return position(v) < len;
}

void AudioSource::prune() {
    std::erase_if(oneShots_, [this](const Voice& v) { return !sounding(v, false); });
}

void AudioSource::notify(const std::shared_ptr<AudioClip>& c, bool oneShot, float volume) {
    auto& sys = AudioSystem::current();
    if (!sys.onPlay) return;
    AudioPlayEvent ev;
    ev.path = gameObject() ? gameObject()->path() : std::string();
    ev.clip = c->name();
    ev.length = c->length();
    ev.volume = volume;
    ev.loop = oneShot ? false : loop_;
    ev.oneShot = oneShot;
    sys.onPlay(ev);
}

void AudioSource::setClip(std::shared_ptr<AudioClip> c) {
    if (c == clip_) return;
    if (mainActive_) {
        mainActive_ = false;
        // Only the main voice is silenced; one-shots hold their own clips and play on.
        if (auto* e = Engine::currentOrNull()) AudioSystem::of(*e).sink().stop(main_.id);
    }
    clip_ = std::move(c);
}

void AudioSource::setVolume(float v) {
    volume_ = std::clamp(v, 0.f, 1.f);
    auto* e = Engine::currentOrNull();
    if (!e) return;
    auto& sink = AudioSystem::of(*e).sink();
    if (mainActive_) sink.setVolume(main_.id, outVolume(1));
    for (auto& v1 : oneShots_) sink.setVolume(v1.id, outVolume(v1.scale));
}

void AudioSource::setMute(bool on) {
    mute_ = on;
    // Setting the same volume again sends the new output level to the sink for each voice.
    setVolume(volume_);
}

void AudioSource::setPitch(float p) {
    if (!(p > 0)) return;
    // Keep the current positions where they are.
    const double t = now();
    // Solves for the start that gives the same position at the new pitch. At clock 10 with start
    // 4, going from pitch 1 to 2 moves the start to 7, and (10 - 7) * 2 is still 6.
    if (mainActive_) main_.startAt = t - (t - main_.startAt) * pitch_ / p;
    for (auto& v : oneShots_) v.startAt = t - (t - v.startAt) * pitch_ / p;
    pitch_ = p;
}

void AudioSource::play() {
    if (!clip_) {
        Log::warning("AudioSource: no clip to play on ", gameObject() ? gameObject()->path() : std::string("?"));
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::warning("AudioSource: can not play a disabled audio source ",
                     gameObject() ? gameObject()->path() : std::string("?"));
        return;
    }
    auto& sys = AudioSystem::current();
    if (mainActive_) sys.sink().stop(main_.id);
    // Must come before now() is read below, which would otherwise give the frozen pause time.
    // One-shots that were paused go on as well.
    if (paused_) unPause();
    main_ = Voice{sys.nextVoiceId(), clip_, now(), 1};
    mainActive_ = true;
    sys.sink().start({main_.id, this, clip_, outVolume(1), loop_, 0});
    notify(clip_, false, volume_);
}

void AudioSource::playOneShot(std::shared_ptr<AudioClip> c, float volumeScale) {
    if (!c) {
        Log::warning("AudioSource: playOneShot without a clip");
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::warning("AudioSource: can not play a disabled audio source ",
                     gameObject() ? gameObject()->path() : std::string("?"));
        return;
    }
    auto& sys = AudioSystem::current();
    // Finished one-shots are dropped here, so the list does not keep growing as sounds are added.
    prune();
    if (paused_) unPause();
    Voice v{sys.nextVoiceId(), std::move(c), now(), std::max(0.f, volumeScale)};
    sys.sink().start({v.id, this, v.clip, outVolume(v.scale), false, 0});
    oneShots_.push_back(v);
    notify(v.clip, true, volume_ * v.scale);
}

void AudioSource::pause() {
    if (paused_ || !isPlaying()) return;
    // Read before paused_ is set, because now() returns pausedAt_ from then on.
    pausedAt_ = now();
    paused_ = true;
    auto& sink = AudioSystem::current().sink();
    if (mainActive_) sink.pause(main_.id);
    for (auto& v : oneShots_) sink.pause(v.id);
}

void AudioSource::unPause() {
    if (!paused_) return;
    paused_ = false;
    // paused_ is already false, so now() is the engine clock again. Paused at 10 and resumed at
    // 14, a voice started at 4 moves to 8 and stays 6 seconds in.
    const double shift = now() - pausedAt_;
    main_.startAt += shift;
    for (auto& v : oneShots_) v.startAt += shift;
    auto& sink = AudioSystem::current().sink();
    if (mainActive_) sink.resume(main_.id);
    for (auto& v : oneShots_) sink.resume(v.id);
}

void AudioSource::stop() {
    // Without an engine there is no sink to tell, but the local state is still reset.
    auto* e = Engine::currentOrNull();
    if (e && (mainActive_ || !oneShots_.empty())) {
        auto& sink = AudioSystem::of(*e).sink();
        if (mainActive_) sink.stop(main_.id);
        for (auto& v : oneShots_) sink.stop(v.id);
    }
    mainActive_ = false;
    paused_ = false;
    oneShots_.clear();
}

bool AudioSource::isPlaying() const {
    if (paused_) return false;
    // mainActive_ stays set after a clip runs out, so sounding() has to decide whether it is still
    // heard.
    if (mainActive_ && sounding(main_, loop_)) return true;
    for (auto& v : oneShots_)
        if (sounding(v, false)) return true;
    return false;
}

double AudioSource::time() const {
    if (!mainActive_ || !sounding(main_, loop_)) return 0;
    const double p = std::max(0.0, position(main_));
    const double len = main_.clip->length();
    // Position 6 in a looping clip of 2.5 seconds gives 1.
    return loop_ && len > 0 ? std::fmod(p, len) : p;
}

long long AudioSource::playFrame() const {
    if (paused_ || !mainActive_ || !sounding(main_, loop_) || !main_.clip->decoded()) return -1;
    // Half a second into a 44100 Hz clip is frame 22050.
    return (long long)(time() * main_.clip->frequency());
}

void AudioSource::getSpectrumData(std::vector<float>& out, int channel, FFTWindow window) const {
    const long long f = playFrame();
    if (f < 0) {
        std::fill(out.begin(), out.end(), 0.f);
        return;
    }
    Spectrum::ofClip(*main_.clip, channel, f, loop_, window, out);
}

float AudioSource::loudness(size_t frames) const {
    const long long f = playFrame();
    return f < 0 ? 0.f : Spectrum::rms(*main_.clip, f, frames, loop_);
}

void AudioSource::setTime(double seconds) {
    if (!mainActive_ || seconds < 0) return;
    // The inverse of position(): 6 seconds in at pitch 2 means a start 3 clock seconds ago.
    main_.startAt = now() - seconds / pitch_;
}

}  // namespace engine
