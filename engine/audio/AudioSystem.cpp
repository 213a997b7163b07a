/*
 * Gives each engine its own audio facility through PerEngine and starts it on a silent sink;
 * setSink swaps that silent sink back in for null, so sink() has an object to return.
 */
#include "engine/audio/AudioSystem.h"

#include "engine/audio/NullAudioSink.h"
#include "engine/core/Engine.h"
#include "engine/tween/PerEngine.h"

namespace engine {

AudioSystem& AudioSystem::of(Engine& e) { return *PerEngine<AudioSystem>::get(e); }

AudioSystem& AudioSystem::current() { return of(Engine::current()); }

AudioSystem::AudioSystem(Engine& e)
    : clips_(e.options().configDir + "/clips.json"), sink_(std::make_unique<NullAudioSink>()) {}

void AudioSystem::setSink(std::unique_ptr<AudioSink> sink) {
    sink_ = sink ? std::move(sink) : std::make_unique<NullAudioSink>();
}

}  // namespace engine
