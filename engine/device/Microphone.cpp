/*
 * Records by catching up on demand. No thread runs here: fill() works out from the clock how many
 * frames are due, pulls them through take() and writes them into the clip. The queries and end()
 * call fill() first, so the clip is current only as of the last such call. One recording exists at
 * a time, and its sound comes from queued segments, then the live input, then silence.
 */
#include "engine/device/Microphone.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/audio/AudioClip.h"
#include "engine/audio/WavCodec.h"
#include "engine/core/Engine.h"

namespace engine {

Microphone::Microphone(std::function<bool()> permitted) : permitted_(std::move(permitted)) {}

double Microphone::now() const {
    if (clock_) return clock_();
    Engine* e = Engine::currentOrNull();
    return e ? e->time() : 0.0;
}

std::vector<std::string> Microphone::devices() const {
    if (!present_) return {};
    return {kDefaultDevice};
}

void Microphone::setPresent(bool present) {
    if (!present) end("");
    present_ = present;
}

bool Microphone::known(const std::string& device) const {
    return present_ && (device.empty() || device == kDefaultDevice);
}

std::shared_ptr<AudioClip> Microphone::start(const std::string& device, bool loop, int lengthSec, int frequency) {
    if (!known(device) || lengthSec <= 0 || frequency <= 0) return nullptr;
    if (permitted_ && !permitted_()) return nullptr;
    // Ending comes before rec_ is replaced, so the old clip still receives the sound due to it up
    // to now.
    end(device);
    // Widened before multiplying, because 50000 s at 48000 Hz is 2.4 billion frames, more than a
    // 32-bit int holds.
    const size_t frames = static_cast<size_t>(lengthSec) * static_cast<size_t>(frequency);
    auto clip = AudioClip::fromSamples("Microphone", std::vector<float>(frames, 0.0f), 1, frequency);
    if (!clip) return nullptr;
    rec_ = Recording{clip, now(), loop, frequency, frames, 0, true};
    listenFromNow();
    return clip;
}

void Microphone::fill() {
    if (!rec_.running) return;
    const double elapsed = std::max(0.0, now() - rec_.startedAt);
    // The small addend stops rounding from losing a frame: 0.29 s at 100 Hz multiplies to
    // 28.999999999999996, which would floor to 28 instead of 29.
    size_t due = static_cast<size_t>(std::floor(elapsed * rec_.frequency + 1e-6));
    if (!rec_.loop) due = std::min(due, rec_.length);
    if (due > rec_.filled) {
        std::vector<float> heard = take(due - rec_.filled, rec_.frequency);
        // A looping clip is a ring: frame n goes to n mod length.
        size_t done = 0;
        // With length 10, filled 8 and 5 frames heard, the first pass writes 2 frames at 8 and the
        // second writes 3 at 0.
        while (done < heard.size()) {
            const size_t at = (rec_.filled + done) % rec_.length;
            const size_t n = std::min(heard.size() - done, rec_.length - at);
            rec_.clip->writeSamples(at, heard.data() + done, n);
            done += n;
        }
        // Counts frames since the start without wrapping, because due is measured the same way;
        // only write positions are reduced modulo the length.
        rec_.filled = due;
    }
    if (!rec_.loop && rec_.filled >= rec_.length) rec_.running = false;
}

void Microphone::end(const std::string& device) {
    // The empty name passes even when no microphone is present; any other unknown name is ignored.
    if (!known(device) && !device.empty()) return;
    fill();
    rec_.running = false;
}

bool Microphone::isRecording(const std::string& device) {
    if (!known(device)) return false;
    fill();
    return rec_.running;
}

int Microphone::getPosition(const std::string& device) {
    if (!known(device) || !rec_.clip) return 0;
    fill();
    // A stopped recording reports 0, so a clip without loop that has just filled up reads 0 and
    // not its length.
    if (!rec_.running) return 0;
    return static_cast<int>(rec_.loop ? rec_.filled % rec_.length : rec_.filled);
}

bool Microphone::hearFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WavCodec::Result r;
    if (!WavCodec::decode(bytes, r, error)) {
        error = path + ": " + error;
        return false;
    }
    std::vector<float> mono(r.frames());
    for (size_t f = 0; f < mono.size(); ++f) {
        float sum = 0;
        for (int c = 0; c < r.channels; ++c) sum += r.samples[f * size_t(r.channels) + size_t(c)];
        // Averages the channels instead of summing them, so 0.5 and 0.1 give 0.3 and the mix stays
        // within the input's range.
        mono[f] = sum / float(r.channels);
    }
    hear(std::move(mono), r.frequency);
    return true;
}

void Microphone::hear(std::vector<float> mono, int frequency) {
    if (mono.empty() || frequency <= 0) return;
    queue_.push_back(Segment{std::move(mono), frequency, 0});
}

double Microphone::queuedSeconds() const {
    double s = 0;
    // Uses each segment's own rate: 16000 samples at 8000 Hz with 4000 already heard leave 1.5 s.
    for (const auto& seg : queue_) s += std::max(0.0, double(seg.samples.size()) - seg.at) / seg.frequency;
    return s;
}

std::vector<float> Microphone::take(size_t frames, int frequency) {
    std::vector<float> out(frames, 0.0f);
    if (frequency <= 0) return out;
    size_t i = 0;
    while (i < frames && !queue_.empty()) {
        Segment& seg = queue_.front();
        // Input samples advanced per output frame. From 8000 to 16000 Hz it is 0.5, so the samples
        // 0, 10 come out as 0, 5, 10, 10, the last one held for want of a neighbour. The
        // fractional position stays in the segment, so the next call resumes exactly there.
        const double step = double(seg.frequency) / frequency;
        const size_t n = seg.samples.size();
        // Linear interpolation between neighbouring input samples.
        while (i < frames && seg.at < double(n)) {
            const size_t k = static_cast<size_t>(seg.at);
            const double frac = seg.at - double(k);
            const float a = seg.samples[k];
            const float b = k + 1 < n ? seg.samples[k + 1] : a;
            out[i++] = static_cast<float>(a + (b - a) * frac);
            seg.at += step;
        }
        if (seg.at >= double(n)) queue_.pop_front();
    }
    // The live input is asked only for what the queue could not cover. A shorter reply leaves
    // silence at the end, and a longer one is cut to fit.
    if (i < frames && live_.take) {
        const std::vector<float> heard = live_.take(frames - i, frequency);
        std::copy_n(heard.begin(), std::min(heard.size(), frames - i), out.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return out;
}

void Microphone::listenFromNow() {
    if (live_.restart) live_.restart();
}

}  // namespace engine
