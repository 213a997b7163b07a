#pragma once
#include <string>
#include <vector>

#include <SDL.h>

#include "engine/audio/AudioSink.h"
#include "window/AudioMixer.h"

namespace pibo::window {

// Sound to the speakers through SDL. The engine's clock decides what plays; this sink mixes it
// on the main thread and keeps a short queue filled on the audio device (pump() once a frame),
// so no callback thread touches the engine's clips.
class SdlAudioSink : public engine::AudioSink {
public:
    SdlAudioSink();
    ~SdlAudioSink() override;

    // False (with `error`) when no audio device can be opened; the sink then plays nothing.
    bool open(std::string& error);
    bool isOpen() const { return device_ != 0; }

    void start(const Voice& v) override { mixer_.start(v); }
    void stop(uint64_t id) override { mixer_.stop(id); }
    void pause(uint64_t id) override { mixer_.pause(id); }
    void resume(uint64_t id) override { mixer_.resume(id); }
    void setVolume(uint64_t id, float volume) override { mixer_.setVolume(id, volume); }

    // Tops the device's queue up to about 80 ms of sound.
    void pump();
    const AudioMixer& mixer() const { return mixer_; }

private:
    SDL_AudioDeviceID device_ = 0;
    AudioMixer mixer_;
    std::vector<float> buffer_;
};

}  // namespace pibo::window
