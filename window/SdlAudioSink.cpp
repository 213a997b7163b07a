/*
 * Mixes the playing voices and queues the sound on an SDL device from pump(), without a callback,
 * so playback falls silent if pump() pauses for longer than the queue lasts.
 */
#include "window/SdlAudioSink.h"

#include "window/SdlAudioDevice.h"

namespace pibo::window {

namespace {
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr double kQueueSeconds = 0.08;
}  // namespace

SdlAudioSink::SdlAudioSink() : mixer_(kRate, kChannels) {}

SdlAudioSink::~SdlAudioSink() {
    if (device_) SDL_CloseAudioDevice(device_);
}

bool SdlAudioSink::open(std::string& error) {
    device_ = openSdlAudioDevice(false, kRate, kChannels, 1024, error);
    return device_ != 0;
}

void SdlAudioSink::pump() {
    if (!device_) return;
    const size_t frameBytes = sizeof(float) * kChannels;
    const size_t queued = SDL_GetQueuedAudioSize(device_) / frameBytes;
    // The aim is 48000 x 0.08 = 3840 frames; with 3000 still queued, 840 are mixed.
    const size_t target = size_t(kRate * kQueueSeconds);
    if (queued >= target) return;
    const size_t frames = target - queued;
    buffer_.resize(frames * kChannels);
    mixer_.mix(buffer_.data(), frames);
    SDL_QueueAudio(device_, buffer_.data(), Uint32(frames * frameBytes));
}

}  // namespace pibo::window
