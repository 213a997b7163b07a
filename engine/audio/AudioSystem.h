#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/AudioSink.h"
#include "engine/audio/ClipLibrary.h"

namespace engine {

class Engine;

// One play on a source, for the event log.
struct AudioPlayEvent {
    std::string path;  // the source's object path
    std::string clip;  // clip name (a cache name for decoded downloads)
    double length = 0;
    float volume = 1;
    bool loop = false;
    bool oneShot = false;
};

// The audio facility of one engine: the clip library, the output sink (null by default)
// and the play observer.
class AudioSystem {
public:
    static AudioSystem& of(Engine& e);
    static AudioSystem& current();
    explicit AudioSystem(Engine& e);

    ClipLibrary& clips() { return clips_; }
    AudioSink& sink() { return *sink_; }
    // Null puts back the null sink.
    void setSink(std::unique_ptr<AudioSink> sink);
    uint64_t nextVoiceId() { return ++voices_; }

    // Called for every play and one-shot that starts.
    std::function<void(const AudioPlayEvent&)> onPlay;

private:
    ClipLibrary clips_;
    std::unique_ptr<AudioSink> sink_;
    uint64_t voices_ = 0;
};

}  // namespace engine
