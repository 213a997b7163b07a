#pragma once
#include "engine/audio/AudioSink.h"

namespace engine {

// Plays nothing; time still passes on the engine clock.
class NullAudioSink : public AudioSink {
public:
    void start(const Voice&) override {}
    void stop(uint64_t) override {}
    void pause(uint64_t) override {}
    void resume(uint64_t) override {}
    void setVolume(uint64_t, float) override {}
};

}  // namespace engine
