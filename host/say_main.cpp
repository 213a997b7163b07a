// pibo-say TEXT OUT.wav: speaks TEXT with the desktop host's own voice (espeak-ng) into a 16-bit
// mono WAVE file whose comment is the text, e.g. a question for the player's `mic FILE`.
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/audio/WavCodec.h"
#include "host/NativeVoice.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pibo-say TEXT OUT.wav\n");
        return 2;
    }
    const std::string text = argv[1], out = argv[2];
    pibo::host::NativeVoice::Speech speech;
    std::string error;
    if (!pibo::host::NativeVoice::synthesize(text, speech, error)) {
        std::fprintf(stderr, "pibo-say: %s\n", error.c_str());
        return 1;
    }
    const std::string bytes = engine::WavCodec::encodePcm16(speech.samples, 1, speech.frequency, text);
    std::ofstream file(out, std::ios::binary);
    if (!file.write(bytes.data(), std::streamsize(bytes.size()))) {
        std::fprintf(stderr, "pibo-say: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %.2f s\n", out.c_str(), double(speech.samples.size()) / speech.frequency);
    return 0;
}
