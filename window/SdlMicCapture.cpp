#include "window/SdlMicCapture.h"

#include <algorithm>
#include <cmath>

namespace pibo::window {

SdlMicCapture::~SdlMicCapture() {
    if (device_) SDL_CloseAudioDevice(device_);
}

bool SdlMicCapture::open(std::string& error) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = nullptr;  // dequeued on the main thread
    device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);  // SDL converts to what we asked
    if (!device_) {
        error = std::string("no microphone: ") + SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlMicCapture::pump() {
    if (!device_) return;
    float buf[2048];
    for (Uint32 got; (got = SDL_DequeueAudio(device_, buf, sizeof buf)) > 0;)
        heard_.insert(heard_.end(), buf, buf + got / sizeof(float));
    const auto keep = static_cast<size_t>(kKeepSeconds * kRate);
    if (heard_.size() > keep) {
        const size_t drop = heard_.size() - keep;
        heard_.erase(heard_.begin(), heard_.begin() + static_cast<std::ptrdiff_t>(drop));
        pos_ = std::max(0.0, pos_ - double(drop));
    }
}

void SdlMicCapture::restart() {
    pump();
    heard_.clear();
    pos_ = 0;
    if (device_) SDL_ClearQueuedAudio(device_);
}

std::vector<float> SdlMicCapture::take(size_t frames, int frequency) {
    std::vector<float> out;
    if (frequency <= 0) return out;
    pump();
    const double step = double(kRate) / frequency;
    out.reserve(frames);
    // Linear interpolation between neighbouring captured samples.
    while (out.size() < frames && pos_ + 1 < double(heard_.size())) {
        const auto k = static_cast<size_t>(pos_);
        const double frac = pos_ - double(k);
        out.push_back(static_cast<float>(heard_[k] + (heard_[k + 1] - heard_[k]) * frac));
        pos_ += step;
    }
    const auto used = std::min(heard_.size(), static_cast<size_t>(pos_));
    heard_.erase(heard_.begin(), heard_.begin() + static_cast<std::ptrdiff_t>(used));
    pos_ -= double(used);
    return out;
}

}  // namespace pibo::window
