#pragma once
#include <cstddef>
#include <cstdint>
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
class AudioMixer {
public:
    AudioMixer(int rate, int channels);

    void start(const engine::AudioSink::Voice& v);
    void stop(uint64_t id);
    void pause(uint64_t id);
    void resume(uint64_t id);
    void setVolume(uint64_t id, float volume);

    // Writes `frames` frames into `out` (frames x channels floats, overwritten), clamped to -1..1.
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

    int rate_, channels_;
    std::vector<Voice> voices_;
};

}  // namespace pibo::window
