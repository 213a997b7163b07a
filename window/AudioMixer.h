#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "engine/audio/AudioSink.h"

namespace engine {
class AudioClip;
}

namespace pibo::window {

// Mixes the voices the engine starts into interleaved float frames at one output rate: each
// voice at its volume, from its offset, looping or not, resampled linearly from its clip's
// rate. Clips without samples (authored by name and length only) are silent. Main thread only.
// The sum is taken down by a fixed headroom, and a peak limiter keeps what is left under the
// ceiling: speech over music is turned down for a moment instead of clipping.
// Playing decodes a clip's file into memory. Once no voice plays it, the clip keeps its samples
// while it and the clips that came to rest after it fit a budget: a sound played again soon is not
// decoded again, and a long day of music and lines does not pile up in memory.
class AudioMixer {
public:
    static constexpr float kHeadroom = 0.5f;  // -6 dB: room for voices to add up
    static constexpr float kCeiling = 0.9f;   // the limiter's most, under full scale
    static constexpr double kReleaseSeconds = 0.15;
    static constexpr size_t kKeptBytes = size_t(8) << 20;  // about 90 s of 22 kHz mono

    AudioMixer(int rate, int channels, size_t keptBytes = kKeptBytes);

    void start(const engine::AudioSink::Voice& v);
    void stop(uint64_t id);
    void pause(uint64_t id);
    void resume(uint64_t id);
    void setVolume(uint64_t id, float volume);

    // Writes `frames` frames into `out` (frames x channels floats, overwritten), never past the
    // ceiling.
    void mix(float* out, size_t frames);
    // Voices that still have something to play.
    size_t voiceCount() const { return voices_.size(); }
    int rate() const { return rate_; }
    int channels() const { return channels_; }

private:
    struct Voice {
        uint64_t id;
        std::shared_ptr<engine::AudioClip> clip;
        float volume;
        bool loop;
        bool paused = false;
        double pos = 0;  // in the clip's sample frames
    };
    Voice* find(uint64_t id);
    // Once no voice plays `clip` it rests, latest first, and the longest resting clips past the
    // budget go back to their files.
    void rest(const std::shared_ptr<engine::AudioClip>& clip);
    // Takes out the voices `ended` picks, and rests their clips.
    void end(const std::function<bool(const Voice&)>& ended);

    int rate_, channels_;
    std::vector<Voice> voices_;
    float gain_ = 1;     // the limiter's gain now
    float releaseStep_;  // how far the gain comes back up per frame
    size_t keptBytes_;
    std::list<std::weak_ptr<engine::AudioClip>> resting_;  // no voice plays them; latest first
};

}  // namespace pibo::window
