/*
 * Keeps a list of playing voices, adds them up into output frames and limits the sum. start(),
 * stop() and the end of mix() all hand clips to rest(), which decides whether their decoded
 * samples stay in memory. Voices hold their clip strongly and the resting list only weakly, so
 * resting alone does not keep a clip alive. The limiter's gain carries over from one mix() to the
 * next.
 */
#include "window/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/audio/AudioClip.h"

namespace pibo::window {

// A rate or channel count below 1 becomes 1, as both are divided by or looped over later. At 48000
// Hz the release step is 1 - exp(-1/7200), about 0.00014, so the gain makes up 63% of its gap in
// 7200 frames.
AudioMixer::AudioMixer(int rate, int channels, size_t keptBytes)
    : rate_(std::max(1, rate)),
      channels_(std::max(1, channels)),
      releaseStep_(float(1 - std::exp(-1.0 / (kReleaseSeconds * rate_)))),
      keptBytes_(keptBytes) {}

void AudioMixer::rest(const std::shared_ptr<engine::AudioClip>& clip) {
    if (clip->file().empty()) return;
    // The old entry goes first: a clip that is playing again leaves the list, and one that rests
    // again moves to the front.
    resting_.remove_if([&](const std::weak_ptr<engine::AudioClip>& w) { return w.lock() == clip; });
    if (std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.clip == clip; })) return;
    resting_.push_front(clip);
    size_t bytes = 0;
    for (auto it = resting_.begin(); it != resting_.end();) {
        const auto c = it->lock();
        if (!c || !c->loaded()) {
            it = resting_.erase(it);
            continue;
        }
        bytes += c->dataUpTo(0).capacity() * sizeof(float);  // what is decoded, decoding nothing more
        // Dropped clips still count towards the sum. With 8 MB kept and clips of 5, 4 and 2 MB,
        // latest first, the 5 stays and both others go, though 5 + 2 would fit.
        if (bytes > keptBytes_ && c->unload()) {
            it = resting_.erase(it);
            continue;
        }
        ++it;
    }
}

AudioMixer::Voice* AudioMixer::find(uint64_t id) {
    for (auto& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

void AudioMixer::start(const engine::AudioSink::Voice& v) {
    // An id has at most one voice, so starting it again replaces the old one, even when the new
    // clip is null.
    stop(v.id);
    if (!v.clip) return;
    if (v.clip->decoded() && v.clip->frequency() > 0) {
        Voice voice{v.id, v.clip, v.volume, v.loop};
        voice.pos = std::max(0.0, v.offset) * v.clip->frequency();
        // A loop may start past its end: 5 s into a 2 s clip begins at 1 s. Without a loop such a
        // voice is not added.
        if (voice.loop && v.clip->samples() > 0) voice.pos = std::fmod(voice.pos, double(v.clip->samples()));
        if (voice.pos < double(v.clip->samples())) voices_.push_back(std::move(voice));
    }
    // With the voice added this takes the clip off the resting list; without one it puts the clip
    // to rest.
    rest(v.clip);
}

void AudioMixer::end(const std::function<bool(const Voice&)>& ended) {
    const auto from = std::stable_partition(voices_.begin(), voices_.end(), [&](const Voice& v) { return !ended(v); });
    // The voices leave voices_ before rest() runs, because rest() looks there for other users of
    // the clip.
    std::vector<Voice> gone(std::make_move_iterator(from), std::make_move_iterator(voices_.end()));
    voices_.erase(from, voices_.end());
    for (auto& v : gone) rest(v.clip);
}

void AudioMixer::stop(uint64_t id) {
    end([id](const Voice& v) { return v.id == id; });
}

void AudioMixer::pause(uint64_t id) {
    if (auto* v = find(id)) v->paused = true;
}

void AudioMixer::resume(uint64_t id) {
    if (auto* v = find(id)) v->paused = false;
}

void AudioMixer::setVolume(uint64_t id, float volume) {
    if (auto* v = find(id)) v->volume = volume;
}

void AudioMixer::mix(float* out, size_t frames) {
    std::fill(out, out + frames * size_t(channels_), 0.f);
    for (auto& v : voices_) {
        if (v.paused) continue;
        const int cc = v.clip->channels();
        const double step = double(v.clip->frequency()) / double(rate_);
        // Decoded as far as this mix reads: a long clip never costs one frame its whole decoding.
        const auto& data = v.clip->dataUpTo(v.loop ? SIZE_MAX : size_t(v.pos + double(frames) * step) + 2);
        const size_t n = std::min(v.clip->samples(), data.size() / size_t(cc));
        for (size_t f = 0; f < frames; ++f) {
            if (v.pos >= double(n)) {
                if (!v.loop || n == 0) break;
                v.pos = std::fmod(v.pos, double(n));
            }
            const size_t i0 = size_t(v.pos);
            // The last sample blends into the first in a loop, and otherwise into itself.
            const size_t i1 = i0 + 1 < n ? i0 + 1 : (v.loop ? 0 : i0);
            const float frac = float(v.pos - double(i0));
            for (int c = 0; c < channels_; ++c) {
                // Mono feeds every output channel; more channels than the output are folded.
                const int sc = cc == 1 ? 0 : std::min(c, cc - 1);
                const float a = data[i0 * size_t(cc) + size_t(sc)], b = data[i1 * size_t(cc) + size_t(sc)];
                out[f * size_t(channels_) + size_t(c)] += (a + (b - a) * frac) * v.volume;
            }
            v.pos += step;
        }
    }
    // The gain drops at once to what the loudest channel of a frame needs (no overshoot) and
    // comes back up smoothly, so a limited passage is turned down rather than distorted.
    for (size_t f = 0; f < frames; ++f) {
        float* frame = out + f * size_t(channels_);
        float peak = 0;
        for (int c = 0; c < channels_; ++c) peak = std::max(peak, std::abs(frame[c]) * kHeadroom);
        // Recovery comes before the peak test, so the test has the last word: a peak of 1.8 sets
        // the gain to 0.5.
        gain_ += (1 - gain_) * releaseStep_;
        if (peak * gain_ > kCeiling) gain_ = kCeiling / peak;
        for (int c = 0; c < channels_; ++c) frame[c] = std::clamp(frame[c] * kHeadroom * gain_, -kCeiling, kCeiling);
    }
    end([](const Voice& v) { return !v.loop && v.pos >= double(v.clip->samples()); });
}

}  // namespace pibo::window
