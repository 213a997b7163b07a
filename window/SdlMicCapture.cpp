/*
 * Collects microphone samples in a deque and hands them out resampled, keeping a fractional read
 * position between calls.
 */
#include "window/SdlMicCapture.h"

#include <algorithm>
#include <cmath>

#include "window/SdlAudioDevice.h"

namespace pibo::window {

SdlMicCapture::~SdlMicCapture() {
    if (device_) SDL_CloseAudioDevice(device_);
}

bool SdlMicCapture::open(std::string& error) {
    device_ = openSdlAudioDevice(true, kRate, 1, 512, error);
    return device_ != 0;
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
        // Dropping old samples shifts the rest forward, so the read position moves with them,
        // stopping at 0 if unread sound was dropped.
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
    // Captured samples per output sample: 2 at 8000 Hz, a third at 48000 Hz.
    const double step = double(kRate) / frequency;
    out.reserve(frames);
    // Linear interpolation between neighbouring captured samples.
    while (out.size() < frames && pos_ + 1 < double(heard_.size())) {
        const auto k = static_cast<size_t>(pos_);
        const double frac = pos_ - double(k);
        out.push_back(static_cast<float>(heard_[k] + (heard_[k + 1] - heard_[k]) * frac));
        pos_ += step;
    }
    // Only whole samples already passed are removed. The position can lie beyond the end when the
    // step is above 1, hence the limit; what remains in `pos_` keeps the next call in step.
    const auto used = std::min(heard_.size(), static_cast<size_t>(pos_));
    heard_.erase(heard_.begin(), heard_.begin() + static_cast<std::ptrdiff_t>(used));
    pos_ -= double(used);
    return out;
}

}  // namespace pibo::window
