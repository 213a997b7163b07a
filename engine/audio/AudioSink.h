#pragma once
#include <cstdint>
#include <memory>

namespace engine {

class AudioClip;
class AudioSource;

// Where sound goes. The engine's clock decides what is playing; a sink only renders it, so
// a headless run with the null sink behaves like one with a device.
class AudioSink {
public:
    struct Voice {
        uint64_t id = 0;
        const AudioSource* source = nullptr;
        std::shared_ptr<AudioClip> clip;
        float volume = 1;
        bool loop = false;
        double offset = 0;  // seconds into the clip
    };
    virtual ~AudioSink() = default;
    virtual void start(const Voice& v) = 0;
    virtual void stop(uint64_t id) = 0;
    virtual void pause(uint64_t id) = 0;
    virtual void resume(uint64_t id) = 0;
    virtual void setVolume(uint64_t id, float volume) = 0;
};

}  // namespace engine
