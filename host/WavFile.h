#pragma once
#include <optional>
#include <string>

namespace pibo::host {

// The recorder's files: 16-bit mono PCM at 8000 samples per second. What the child "said" into
// the microphone travels as the file's comment (a LIST/INFO "ICMT" chunk), which the recognition
// stand-ins read back.
class WavFile {
public:
    static constexpr int kSampleRate = 8000;

    // Writes `seconds` of silence with `comment` (none when empty). False on a write failure.
    static bool write(const std::string& path, double seconds, const std::string& comment);
    // The length in seconds of a PCM WAV file; nothing when it is not one.
    static std::optional<double> duration(const std::string& path);
};

}  // namespace pibo::host
