/*
 * Measures loudness, overall or in a frequency band, for a list of sources, and raises onBeat as
 * one chosen source plays past the beats of its clip. Beat times are detected once per clip and
 * cached. Each update() compares the play position with the last one and fires for the beats in
 * between, so update() has to run regularly while the source plays.
 */
#include "engine/audio/AudioSpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/BeatDetector.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"

ENGINE_COMPONENT(engine::AudioSpectrumAnalyzer)

namespace engine {

namespace {
// Band b runs from entry b up to, but not including, entry b + 1, in Hz.
constexpr float kEdges[] = {20, 60, 250, 500, 2000, 4000, 6000, 20000};
}

void AudioSpectrumAnalyzer::serialize(FieldBinder& b) {
    b.field("sources", sources).field("beatSource", beatSource);
    onBeat.serialize(b, "onBeat");
}

float AudioSpectrumAnalyzer::bandEdge(int b) { return kEdges[std::clamp(b, 0, kBands)]; }

AudioSource* AudioSpectrumAnalyzer::source(int i) const {
    if (i < 0 || size_t(i) >= sources.size()) return nullptr;
    return alive(sources[size_t(i)]);
}

void AudioSpectrumAnalyzer::setSource(int i, AudioSource* src) {
    if (i < 0) return;
    if (sources.size() <= size_t(i)) sources.resize(size_t(i) + 1);
    sources[size_t(i)] = src ? std::static_pointer_cast<AudioSource>(src->weak().lock()) : std::weak_ptr<AudioSource>();
    // Forgets the old source's progress, so the next update starts counting afresh.
    if (i == beatSource) {
        lastClip_.reset();
        wasPlaying_ = false;
    }
}

float AudioSpectrumAnalyzer::rms(int i) const {
    auto* s = source(i);
    return s ? s->loudness(size_t(kRmsFrames)) : 0.f;
}

float AudioSpectrumAnalyzer::bandVolume(int i, int band) const {
    // A band out of range means the whole signal.
    if (band >= kBands || band < 0) return rms(i);
    auto* s = source(i);
    if (!s || !s->clip() || s->playFrame() < 0) return 0;
    std::vector<float> mag(kBins);
    s->getSpectrumData(mag, -1, FFTWindow::Hanning);
    // The bins span zero to half the sample rate; with 1024 bins at 44100 Hz each would be about
    // 21.5 Hz wide.
    const double binHz = double(s->clip()->frequency()) / (2.0 * kBins);
    double sum = 0;
    for (int k = 0; k < kBins; ++k) {
        const double hz = k * binHz;
        if (hz >= kEdges[band] && hz < kEdges[band + 1]) sum += double(mag[size_t(k)]) * mag[size_t(k)];
    }
    // A Hann window spreads a tone over about 1.5 bins of power: take that back out.
    return float(std::sqrt(sum / 1.5));
}

const std::vector<double>& AudioSpectrumAnalyzer::beatsOf(const std::shared_ptr<AudioClip>& clip) {
    static const std::vector<double> none;
    if (!clip) return none;
    auto it = beats_.find(clip.get());
    // The key is a bare address that a new clip may reuse after the old one is freed, so an
    // expired entry must not be trusted. It is erased first because emplace would keep it.
    if (it == beats_.end() || it->second.clip.expired()) {
        std::erase_if(beats_, [](const auto& kv) { return kv.second.clip.expired(); });
        it = beats_.emplace(clip.get(), Cached{clip, BeatDetector::beats(*clip)}).first;
    }
    return it->second.beats;
}

void AudioSpectrumAnalyzer::update() {
    auto* s = source(beatSource);
    const bool playing = s && s->isPlaying() && s->clip() && s->playFrame() >= 0;
    if (!playing) {
        wasPlaying_ = false;
        return;
    }
    const auto clip = s->clip();
    const double pos = s->time();
    const double len = clip->length();
    // Intervals exclude their lower end, so -1 rather than 0 lets a beat at time 0 count.
    if (!wasPlaying_ || lastClip_.lock() != clip) lastPos_ = -1;  // a new play: count from its start
    const auto& beats = beatsOf(clip);
    std::vector<double> passed;
    auto collect = [&](double from, double to) {  // (from, to]
        for (double t : beats)
            if (t > from && t <= to) passed.push_back(t);
    };
    if (pos >= lastPos_) {
        collect(lastPos_, pos);
    } else if (s->loop()) {  // wrapped around the end
        // In a clip of 10 seconds, going from 9.8 to 0.1 takes the beats in (9.8, 10] and then
        // those up to 0.1.
        collect(lastPos_, len);
        collect(-1, pos);
    } else {
        collect(-1, pos);  // started again
    }
    // Saved before the listeners run, so a reset made by setSource() inside one is not
    // overwritten.
    lastClip_ = clip;
    lastPos_ = pos;
    wasPlaying_ = true;
    for (size_t k = 0; k < passed.size(); ++k) {
        ++raised_;
        onBeat.invoke();
    }
}

}  // namespace engine
