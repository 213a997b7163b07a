/*
 * Writes silent WAV recordings that carry a comment, and measures the length of existing ones by
 * reading the whole file into memory; the format itself is left to engine::WavCodec.
 */
#include "host/WavFile.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/audio/WavCodec.h"

namespace pibo::host {

bool WavFile::write(const std::string& path, double seconds, const std::string& comment) {
    // Written this way round so that NaN becomes 0 as well as negative values; 1.5 seconds then
    // gives 12000 samples.
    if (!(seconds > 0)) seconds = 0;
    const std::vector<int16_t> silence(static_cast<size_t>(seconds * kSampleRate), 0);
    const std::string bytes = engine::WavCodec::encodePcm16(silence, 1, kSampleRate, comment);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::optional<double> WavFile::duration(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double seconds = engine::WavCodec::length(bytes);
    if (seconds < 0) return std::nullopt;
    return seconds;
}

}  // namespace pibo::host
