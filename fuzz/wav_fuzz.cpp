// WAVE files as the recorder and the microphone hand them over: header length and full decode.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/audio/WavCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    engine::WavCodec::looksLikeWav(bytes);
    double seconds = engine::WavCodec::length(bytes);
    if (std::isnan(seconds)) std::abort();
    engine::WavCodec::Result out;
    std::string error;
    if (engine::WavCodec::decode(bytes, out, error)) {
        if (out.channels <= 0 || out.frequency <= 0) std::abort();
        if (out.samples.size() % size_t(out.channels) != 0) std::abort();
        // Decoded samples never exceed what the file can hold.
        if (out.samples.size() > size) std::abort();
        for (float s : out.samples)
            if (!(s >= -1.0001f && s <= 1.0001f)) std::abort();
    }
    return 0;
}
