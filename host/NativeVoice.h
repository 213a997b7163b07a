#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pibo::host {

// The phone's own speech synthesis, as the iFlytek plug-in speaks: espeak-ng (Mandarin voice for
// Chinese text). espeak-ng keeps process-wide state, so one synthesis runs at a time.
class NativeVoice {
public:
    struct Speech {
        std::vector<int16_t> samples;  // mono
        int frequency = 0;
    };
    // False with the reason when espeak-ng cannot speak (no voice data) or the text is empty.
    static bool synthesize(const std::string& text, Speech& out, std::string& error);
};

}  // namespace pibo::host
