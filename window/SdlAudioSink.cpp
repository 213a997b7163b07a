#include "window/SdlAudioSink.h"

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
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = 1024;
    want.callback = nullptr;  // queued from the main thread
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        error = std::string("cannot open an audio device: ") + SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioSink::pump() {
    if (!device_) return;
    const size_t frameBytes = sizeof(float) * kChannels;
    const size_t queued = SDL_GetQueuedAudioSize(device_) / frameBytes;
    const size_t target = size_t(kRate * kQueueSeconds);
    if (queued >= target) return;
    const size_t frames = target - queued;
    buffer_.resize(frames * kChannels);
    mixer_.mix(buffer_.data(), frames);
    SDL_QueueAudio(device_, buffer_.data(), Uint32(frames * frameBytes));
}

}  // namespace pibo::window
