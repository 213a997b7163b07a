#pragma once
#include <cstddef>
#include <vector>

namespace engine {

class AudioClip;

// Tapering applied to a block of samples before its FFT.
enum class FFTWindow { Rectangular = 0, Triangle = 1, Hamming = 2, Hanning = 3, Blackman = 4, BlackmanHarris = 5 };

// Spectrum and loudness of decoded samples, with FFTW. Magnitudes are scaled by the window's
// coherent gain, so a sine of amplitude A centred on a bin reads A in that bin whatever the window.
class Spectrum {
public:
    // `count` magnitudes: bins 0..count-1 of a 2*count-point FFT of `samples` (2*count of them).
    static void magnitudes(const float* samples, size_t count, FFTWindow window, float* out);

    // The 2*`count` frames of `channel` that end at `endFrame` (exclusive) of the clip, i.e. the
    // sound just played when the play position is at `endFrame`. Frames before the start are
    // silence; a looping clip wraps around. A channel of -1 mixes all channels.
    static std::vector<float> block(const AudioClip& clip, int channel, long long endFrame, size_t frames, bool loop);
    static void ofClip(const AudioClip& clip, int channel, long long endFrame, bool loop, FFTWindow window,
                       std::vector<float>& out);
    // Root mean square of the `frames` mixed frames that end at `endFrame`.
    static float rms(const AudioClip& clip, long long endFrame, size_t frames, bool loop);
};

}  // namespace engine
