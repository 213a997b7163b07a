#pragma once
#include <map>
#include <memory>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/audio/Spectrum.h"
#include "engine/core/Component.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class AudioClip;

// Samples audio sources at their play positions: overall loudness, the volume of seven
// frequency bands, and the beats of one source, raised as an event when its play position passes
// them. Beats come from BeatDetector over the clip's samples.
class AudioSpectrumAnalyzer : public Component {
public:
    // Bands 0..6: sub-bass, bass, low mids, mids, high mids, presence, brilliance. Band 7 stands
    // for the overall loudness.
    static constexpr int kBands = 7;
    static constexpr int kOverall = 7;
    static constexpr int kBins = 2048;       // spectrum values per band analysis (5.4 Hz apart at 22.05 kHz)
    static constexpr int kRmsFrames = 1024;  // frames of the loudness

    std::vector<std::weak_ptr<AudioSource>> sources;
    int beatSource = 0;  // index in `sources` whose beats raise onBeat
    UiEvent<> onBeat;

    void serialize(FieldBinder& b) override;
    void update() override;

    void setSource(int i, AudioSource* src);
    // Root mean square of what source i played last (kRmsFrames, 46 ms at 22.05 kHz); 0 when silent.
    float rms(int i) const;
    // Band b's volume of source i (b = 7 gives rms); the root of the band's summed squared
    // magnitudes, so a sine of amplitude A inside the band reads about A.
    float bandVolume(int i, int band) const;
    // Lower edge of band b in Hz (b = 7 gives the top of the highest band).
    static float bandEdge(int b);
    // Beats found in the clip now on the beat source (seconds from its start).
    const std::vector<double>& beatsOf(const std::shared_ptr<AudioClip>& clip);
    int beatsRaised() const { return raised_; }

private:
    AudioSource* source(int i) const;

    struct Cached {
        std::weak_ptr<AudioClip> clip;
        std::vector<double> beats;
    };
    std::map<const AudioClip*, Cached> beats_;
    std::weak_ptr<AudioClip> lastClip_;
    double lastPos_ = -1;
    bool wasPlaying_ = false;
    int raised_ = 0;
};

}  // namespace engine
