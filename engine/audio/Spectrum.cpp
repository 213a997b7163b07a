/*
 * Turns stretches of a clip into spectrum magnitudes or a loudness figure. ofClip cuts a block
 * that ends at the play position and hands it to magnitudes, which windows it, runs the FFT and
 * scales the bins, while rms needs only the block. FFT plans and their buffers are shared between
 * callers, so one global mutex covers a whole transform.
 */
#include "engine/audio/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include <fftw3.h>

#include "engine/audio/AudioClip.h"

namespace engine {

namespace {

// One FFTW plan per size; FFTW's planner is not re-entrant, so plans are made and run under a lock.
struct Plan {
    int n = 0;
    // The plan is bound to these two buffers, so they must stay allocated and in place as long as
    // it exists.
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
};

struct Plans {
    std::map<int, Plan> bySize;
    ~Plans() {
        for (auto& [n, p] : bySize) {
            if (p.plan) fftwf_destroy_plan(p.plan);
            fftwf_free(p.in);
            fftwf_free(p.out);
        }
        // Runs last, because FFTW leaves plans that still exist undefined after a cleanup.
        fftwf_cleanup();
    }
};

std::mutex gMutex;

// The caller must hold gMutex for as long as it uses the result. A real FFT of n points has n / 2
// + 1 distinct bins, so n = 1024 needs 513.
Plan& planFor(int n) {
    static Plans plans;
    Plan& p = plans.bySize[n];
    if (!p.plan) {
        p.n = n;
        p.in = fftwf_alloc_real(size_t(n));
        p.out = fftwf_alloc_complex(size_t(n / 2 + 1));
        p.plan = fftwf_plan_dft_r2c_1d(n, p.in, p.out, FFTW_ESTIMATE);
    }
    return p;
}

double windowAt(FFTWindow w, size_t i, size_t n) {
    // Runs from 0 at the first sample to 1 at the last, which makes each window symmetric.
    const double x = n > 1 ? double(i) / double(n - 1) : 0;
    const double pi2 = 2 * std::numbers::pi;
    switch (w) {
    case FFTWindow::Triangle: return 1 - std::abs(2 * x - 1);
    case FFTWindow::Hamming: return 0.54 - 0.46 * std::cos(pi2 * x);
    case FFTWindow::Hanning: return 0.5 - 0.5 * std::cos(pi2 * x);
    case FFTWindow::Blackman: return 0.42 - 0.5 * std::cos(pi2 * x) + 0.08 * std::cos(2 * pi2 * x);
    case FFTWindow::BlackmanHarris:
        return 0.35875 - 0.48829 * std::cos(pi2 * x) + 0.14128 * std::cos(2 * pi2 * x) -
               0.01168 * std::cos(3 * pi2 * x);
    case FFTWindow::Rectangular:
    default: return 1;
    }
}

}  // namespace

void Spectrum::magnitudes(const float* samples, size_t count, FFTWindow window, float* out) {
    if (count == 0) return;
    const size_t n = 2 * count;
    std::lock_guard lock(gMutex);
    Plan& p = planFor(int(n));
    double gain = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = windowAt(window, i, n);
        gain += w;
        p.in[i] = float(samples[i] * w);
    }
    fftwf_execute(p.plan);
    // A sine of amplitude A on a bin peaks at A * gain / 2, as its mirror bin holds the other
    // half. With 1024 rectangular points that is 512 * A, and 2 / 1024 brings it back to A. Bin 0
    // has no mirror, hence its extra 0.5 below.
    const double scale = gain > 0 ? 2.0 / gain : 0;
    for (size_t k = 0; k < count; ++k) {
        const double re = p.out[k][0], im = p.out[k][1];
        out[k] = float(std::sqrt(re * re + im * im) * scale * (k == 0 ? 0.5 : 1));
    }
}

std::vector<float> Spectrum::block(const AudioClip& clip, int channel, long long endFrame, size_t frames, bool loop) {
    std::vector<float> out(frames, 0.f);
    const long long total = (long long)clip.samples();
    const int channels = clip.channels();
    if (total == 0 || channels == 0) return out;
    // A clip that plays once is decoded only up to the block's end.
    const auto& data = clip.dataUpTo(loop ? SIZE_MAX : size_t(std::max(0LL, endFrame)));
    const long long ready = (long long)(data.size() / size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        long long f = endFrame - (long long)frames + (long long)i;
        // The second modulo is for negative frames: with total 10, frame -3 gives -3, then 7.
        if (loop) f = ((f % total) + total) % total;
        if (f < 0 || f >= ready) continue;
        const size_t at = size_t(f) * size_t(channels);
        // Not just -1 but any channel the clip lacks ends in the averaged mix.
        if (channel >= 0 && channel < channels) {
            out[i] = data[at + size_t(channel)];
        } else {
            float sum = 0;
            for (int c = 0; c < channels; ++c) sum += data[at + size_t(c)];
            out[i] = sum / float(channels);
        }
    }
    return out;
}

void Spectrum::ofClip(const AudioClip& clip, int channel, long long endFrame, bool loop, FFTWindow window,
                      std::vector<float>& out) {
    if (out.empty()) return;
    const std::vector<float> x = block(clip, channel, endFrame, 2 * out.size(), loop);
    magnitudes(x.data(), out.size(), window, out.data());
}

float Spectrum::rms(const AudioClip& clip, long long endFrame, size_t frames, bool loop) {
    if (frames == 0) return 0;
    const std::vector<float> x = block(clip, -1, endFrame, frames, loop);
    double sum = 0;
    // Silent frames outside the clip count too, so a block reaching back before the start reads
    // quieter.
    for (float v : x) sum += double(v) * v;
    return float(std::sqrt(sum / double(frames)));
}

}  // namespace engine
