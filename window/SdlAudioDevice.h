#pragma once
#include <string>

#include <SDL.h>
#include <alsa/asoundlib.h>

namespace pibo::window {

// Holds ALSA's own error lines back while SDL opens a device: without a sound card ALSA prints
// about eight for each attempt, where SDL's one error (passed on to the caller) says it all.
class QuietAlsa {
public:
    QuietAlsa() { snd_lib_error_set_handler(&drop); }
    ~QuietAlsa() { snd_lib_error_set_handler(nullptr); }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    static void drop(const char*, int, const char*, int, const char*, ...) {}
};

// Opens SDL's default audio device for 32-bit float samples fed or taken on the main thread (no
// callback), SDL converting to and from what the device has, and starts it; 0 with `error`.
inline SDL_AudioDeviceID openSdlAudioDevice(bool capture, int rate, int channels, int samples, std::string& error) {
    QuietAlsa quiet;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ") + SDL_GetError();
        return 0;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(channels);
    want.samples = Uint16(samples);
    want.callback = nullptr;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
    if (!device) {
        error = std::string(capture ? "no microphone: " : "cannot open an audio device: ") + SDL_GetError();
        return 0;
    }
    SDL_PauseAudioDevice(device, 0);
    return device;
}

}  // namespace pibo::window
