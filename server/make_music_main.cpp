// pibo-make-music OUT_DIR: writes the exercise music as MP3 files (exercise_0.mp3 ...), each a
// loop of bars with a kick drum on every beat (louder on the first beat of a bar), a bass line
// and a soft chord pad. The tempo and the beats are known, so the light show can be checked
// against them. Prints each file's length in seconds.
#include <lame.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;

struct Track {
    const char* name;
    double bpm;
    int bars;
    std::vector<double> roots;  // bass note of each bar in a cycle, Hz
};

std::vector<float> render(const Track& t) {
    const double beat = 60.0 / t.bpm;
    const size_t total = size_t(t.bars * 4 * beat * kRate);
    std::vector<float> out(total, 0.f);
    const double pi2 = 2 * std::numbers::pi;
    for (int b = 0; b < t.bars * 4; ++b) {
        const size_t start = size_t(b * beat * kRate);
        const bool downbeat = b % 4 == 0;
        const double amp = downbeat ? 0.9 : 0.45;
        // Kick: a sine falling from 150 to 50 Hz with a fast decay.
        // Every note fades out over its last 30 ms: a note cut short clicks, and a click is an onset.
        auto release = [](size_t i, size_t n) { return std::min(1.0, double(n - i) / (0.03 * kRate)); };
        double phase = 0;
        const size_t kick = size_t(0.25 * kRate);
        for (size_t i = 0; i < kick && start + i < total; ++i) {
            const double s = double(i) / kRate;
            const double f = 50 + 100 * std::exp(-s / 0.03);
            phase += pi2 * f / kRate;
            out[start + i] += float(amp * std::exp(-s / 0.09) * release(i, kick) * std::sin(phase));
        }
        // Bass on the beat, an octave over the bar's root.
        const double root = t.roots[size_t(b / 4) % t.roots.size()];
        const size_t note = size_t(beat * 0.8 * kRate);
        for (size_t i = 0; i < note && start + i < total; ++i) {
            const double s = double(i) / kRate;
            const double env = std::min(1.0, s / 0.01) * std::exp(-s / 0.25) * release(i, note);
            out[start + i] += float(0.12 * env * std::sin(pi2 * 2 * root * s));
        }
    }
    // Pad: a soft major chord per bar, faded in and out so that it adds no onsets of its own.
    for (int bar = 0; bar < t.bars; ++bar) {
        const size_t start = size_t(bar * 4 * beat * kRate);
        const size_t len = size_t(4 * beat * kRate);
        const double root = t.roots[size_t(bar) % t.roots.size()] * 4;
        for (size_t i = 0; i < len && start + i < total; ++i) {
            const double s = double(i) / kRate;
            const double x = double(i) / double(len);
            const double env = std::sin(std::numbers::pi * x);
            const double v = std::sin(pi2 * root * s) + std::sin(pi2 * root * 1.26 * s) + std::sin(pi2 * root * 1.5 * s);
            out[start + i] += float(0.03 * env * v);
        }
    }
    for (float& v : out) v = std::max(-1.f, std::min(1.f, v));
    return out;
}

bool writeMp3(const std::vector<float>& pcm, const std::string& path) {
    lame_global_flags* g = lame_init();
    if (!g) return false;
    lame_set_in_samplerate(g, kRate);
    lame_set_out_samplerate(g, kRate);
    lame_set_num_channels(g, 1);
    lame_set_mode(g, MONO);
    lame_set_brate(g, 48);
    lame_set_quality(g, 5);
    bool ok = lame_init_params(g) >= 0;
    std::vector<short> s(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) s[i] = short(std::lround(pcm[i] * 32767));
    std::vector<unsigned char> buf(s.size() * 5 / 4 + 7200);
    std::string bytes;
    if (ok) {
        int n = lame_encode_buffer(g, s.data(), s.data(), int(s.size()), buf.data(), int(buf.size()));
        ok = n >= 0;
        if (ok) bytes.append(reinterpret_cast<char*>(buf.data()), size_t(n));
        n = lame_encode_flush(g, buf.data(), int(buf.size()));
        ok = ok && n >= 0;
        if (ok) bytes.append(reinterpret_cast<char*>(buf.data()), size_t(n));
    }
    lame_close(g);
    if (!ok) return false;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pibo-make-music OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const Track tracks[] = {
        {"exercise_0", 120, 16, {65.41, 87.31, 98.0, 65.41}},
        {"exercise_1", 128, 16, {73.42, 98.0, 110.0, 82.41}},
        {"exercise_2", 110, 12, {55.0, 73.42, 82.41, 61.74}},
    };
    for (const Track& t : tracks) {
        const std::vector<float> pcm = render(t);
        const std::string path = (dir / (std::string(t.name) + ".mp3")).string();
        if (!writeMp3(pcm, path)) {
            std::fprintf(stderr, "pibo-make-music: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s %.3f s, %.1f bpm\n", t.name, double(pcm.size()) / kRate, t.bpm);
    }
    return 0;
}
