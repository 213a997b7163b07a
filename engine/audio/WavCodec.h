#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// RIFF/WAVE files: PCM of 8, 16, 24 or 32 bits and 32-bit float, any channel count. What the
// microphone hears in a headless run and what the desktop host's recorder writes.
class WavCodec {
public:
    struct Result {
        std::vector<float> samples;  // interleaved, -1..1
        int channels = 0;
        int frequency = 0;
        std::string comment;  // the LIST/INFO "ICMT" text, when there is one
        size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
        double length() const { return frequency ? double(frames()) / frequency : 0; }
    };

    // False, with the reason, unless the bytes are a WAVE file this reads. A data chunk that
    // claims more than the file holds (a recording cut short) gives what is there.
    static bool decode(std::string_view bytes, Result& out, std::string& error);
    // The length in seconds from the headers alone; negative when the bytes are not WAVE audio.
    static double length(std::string_view bytes);
    // 16-bit mono or interleaved PCM, with `comment` as an ICMT chunk when not empty.
    static std::string encodePcm16(const std::vector<int16_t>& samples, int channels, int frequency,
                                   const std::string& comment = {});
    static bool looksLikeWav(std::string_view bytes);
};

}  // namespace engine
