#include "engine/audio/BeatDetector.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Spectrum.h"

namespace engine {

namespace {
constexpr double kFloor = 1.0;
}

std::vector<double> BeatDetector::beats(const AudioClip& clip) {
    std::vector<double> out;
    const long long total = (long long)clip.samples();
    const int rate = clip.frequency();
    if (total < kBlock || rate <= 0) return out;

    // Spectral flux: how much louder each bin got since the block before, on a log scale so that
    // a quiet onset over silence counts as much as a loud one over music.
    const size_t bins = kBlock / 2;
    std::vector<float> mag(bins), prev(bins, 0.f);
    std::vector<double> flux;
    for (long long start = 0; start + kBlock <= total; start += kHop) {
        const std::vector<float> x = Spectrum::block(clip, -1, start + kBlock, kBlock, false);
        Spectrum::magnitudes(x.data(), bins, FFTWindow::Hanning, mag.data());
        double f = 0;
        for (size_t k = 1; k < bins; ++k) {
            const double now = std::log1p(100.0 * mag[k]), before = std::log1p(100.0 * prev[k]);
            if (now > before) f += now - before;
        }
        flux.push_back(f);
        prev = mag;
    }
    if (flux.empty()) return out;
    flux[0] = 0;  // the first block rises from nothing by definition

    double mean = 0;
    for (double f : flux) mean += f;
    mean /= double(flux.size());

    // A beat is a local peak of the flux above 1.5 times its neighbourhood's mean (about 0.2 s
    // either side), above a floor tied to the clip's mean and above an absolute floor (a steady
    // tone's flux is rounding noise), at least kMinGap after the last.
    const int reach = std::max(1, int(0.2 * rate / kHop));
    const int peakReach = std::max(1, int(0.05 * rate / kHop));
    const int n = int(flux.size());
    double lastBeat = -1e9;
    for (int t = 0; t < n; ++t) {
        const double f = flux[size_t(t)];
        if (f <= 0.3 * mean || f < kFloor) continue;
        bool peak = true;
        for (int d = -peakReach; d <= peakReach && peak; ++d) {
            const int u = t + d;
            if (u < 0 || u >= n || u == t) continue;
            if (flux[size_t(u)] > f || (d < 0 && flux[size_t(u)] == f)) peak = false;
        }
        if (!peak) continue;
        double local = 0;
        int count = 0;
        for (int u = std::max(0, t - reach); u <= std::min(n - 1, t + reach); ++u, ++count) local += flux[size_t(u)];
        local /= std::max(1, count);
        if (f < 1.5 * local) continue;
        // The onset sits where the block's newest samples begin to sound.
        const double at = double(t * kHop + kBlock / 2) / rate;
        if (at - lastBeat < kMinGap) continue;
        out.push_back(at);
        lastBeat = at;
    }
    return out;
}

}  // namespace engine
