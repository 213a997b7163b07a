// MP3 bytes as a synthesis reply brings them: the quick check and the full decode.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/audio/Mp3Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string why;
    engine::Mp3Decoder::looksLikeMp3(bytes, &why);
    engine::Mp3Decoder::Result out;
    std::string error;
    if (engine::Mp3Decoder::decode(bytes, out, error)) {
        // A decode that succeeds must describe real sound.
        if (out.channels <= 0 || out.frequency <= 0 || out.samples.empty()) std::abort();
        if (out.samples.size() % size_t(out.channels) != 0) std::abort();
        if (!std::isfinite(out.length())) std::abort();
    }
    return 0;
}
