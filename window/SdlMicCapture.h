#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include <SDL.h>

namespace pibo::window {

// The computer's microphone through SDL, as the engine microphone's live input: what the device
// captured since the last restart, oldest first, resampled to the rate asked for.
class SdlMicCapture {
public:
    static constexpr int kRate = 16000;
    // Longer than the longest recording the app makes; older sound is dropped.
    static constexpr double kKeepSeconds = 65;

    SdlMicCapture() = default;
    ~SdlMicCapture();
    SdlMicCapture(const SdlMicCapture&) = delete;
    SdlMicCapture& operator=(const SdlMicCapture&) = delete;

    // Opens the default capture device and starts capturing; false with `error` without one.
    bool open(std::string& error);
    // Moves what the device captured into the buffer (once per frame).
    void pump();
    void restart();
    // Up to `frames` frames at `frequency`, fewer when less has been captured.
    std::vector<float> take(size_t frames, int frequency);

private:
    SDL_AudioDeviceID device_ = 0;
    std::deque<float> heard_;
    double pos_ = 0;  // the next sample to read, in samples of heard_ (the fraction carries over)
};

}  // namespace pibo::window
