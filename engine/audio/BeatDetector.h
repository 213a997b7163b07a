#pragma once
#include <vector>

namespace engine {

class AudioClip;

// Finds the beats of a decoded clip: the onsets where its spectrum rises sharply (spectral flux
// over short Hann-windowed blocks, against a moving threshold). Computed once per clip from its
// samples, so what is found does not depend on the frame rate that plays it.
class BeatDetector {
public:
    static constexpr int kBlock = 1024;      // samples per analysed block
    static constexpr int kHop = 256;         // samples between blocks
    static constexpr double kMinGap = 0.12;  // seconds between two beats at least

    // Beat times in seconds from the clip's start, ascending; empty for a clip without samples.
    static std::vector<double> beats(const AudioClip& clip);
};

}  // namespace engine
