/*
 * Reads and writes RIFF/WAVE data held in memory. Both decode and length rely on parse, which
 * walks the chunks into a Layout and rejects formats the sample loop can't handle, so the
 * divisions after it need no checks of their own. encodePcm16 builds the reverse: a header, an
 * optional comment chunk and 16-bit samples, in an order that parse can read back.
 */
#include "engine/audio/WavCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Little-endian whatever the host. Neither reader checks bounds, so callers must know the bytes
// are there. The unsigned cast keeps bytes from 0x80 up from sign-extending over the others.
uint32_t get32(std::string_view b, size_t p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[p + size_t(i)]);
    return v;
}
uint16_t get16(std::string_view b, size_t p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[p]) | static_cast<unsigned char>(b[p + 1]) << 8);
}
void put16(std::string& b, uint16_t v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

struct Layout {
    uint16_t format = 0;  // 1 PCM, 3 float, 0xFFFE extensible
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    // Zero means no data chunk was found; a real one can't start there, since the RIFF header
    // comes first.
    size_t dataAt = 0;
    size_t dataBytes = 0;
    std::string comment;
};

// Walks the chunks; false with the reason when a needed one is missing or malformed.
bool parse(std::string_view b, Layout& l, std::string& error) {
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool fmt = false;
    size_t p = 12;
    while (p + 8 <= b.size()) {
        const std::string_view id = b.substr(p, 4);
        const size_t size = get32(b, p + 4);
        const size_t body = p + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > b.size()) {
                error = "short fmt chunk";
                return false;
            }
            l.format = get16(b, body);
            l.channels = get16(b, body + 2);
            l.rate = get32(b, body + 4);
            l.bits = get16(b, body + 14);
            // The extensible format keeps the real format code in the first two bytes of its
            // sub-format GUID, 24 bytes into the chunk.
            if (l.format == 0xFFFE && size >= 26 && body + 26 <= b.size()) l.format = get16(b, body + 24);
            fmt = true;
        } else if (id == "LIST" && size >= 4 && body + size <= b.size() && b.substr(body, 4) == "INFO") {
            size_t q = body + 4;
            while (q + 8 <= body + size) {
                const size_t n = get32(b, q + 4);
                // A damaged comment list only ends this inner walk; the audio can still be read.
                if (q + 8 + n > body + size) break;
                if (b.substr(q, 4) == "ICMT") {
                    std::string_view t = b.substr(q + 8, n);
                    l.comment = std::string(t.substr(0, t.find('\0')));
                }
                // Chunks are padded to even length and the size leaves the pad byte out: n = 5
                // advances 8 + 5 + 1 = 14.
                q += 8 + n + (n & 1);
            }
        } else if (id == "data") {
            if (!fmt) {
                error = "data before fmt";
                return false;
            }
            l.dataAt = body;
            // A chunk that claims 1000 bytes when 600 remain gives 600. The walk stops here, so a
            // comment stored after the data is not picked up.
            l.dataBytes = std::min(size, b.size() - body);
            break;
        }
        // Only the data chunk may overrun. The subtraction can't wrap, because the loop condition
        // guarantees body <= b.size().
        if (size > b.size() - body) {
            error = "chunk runs past the end";
            return false;
        }
        p = body + size + (size & 1);
    }
    if (!fmt || l.dataAt == 0) {
        error = fmt ? "no data chunk" : "no fmt chunk";
        return false;
    }
    const bool pcm = l.format == 1 && (l.bits == 8 || l.bits == 16 || l.bits == 24 || l.bits == 32);
    const bool flt = l.format == 3 && l.bits == 32;
    // No audio is sampled faster; a larger header value is damage (and would not fit the int rate).
    constexpr uint32_t kMaxRate = 768000;
    if ((!pcm && !flt) || l.channels == 0 || l.rate == 0 || l.rate > kMaxRate) {
        error = "unsupported sample format";
        return false;
    }
    return true;
}

}  // namespace

bool WavCodec::looksLikeWav(std::string_view b) {
    return b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WAVE";
}

bool WavCodec::decode(std::string_view b, Result& out, std::string& error) {
    Layout l;
    if (!parse(b, l, error)) return false;
    const size_t width = l.bits / 8;
    // Rounds down to whole frames: 11 bytes of 16-bit stereo are 5 samples, 2 frames, so count is
    // 4.
    const size_t count = l.dataBytes / width / l.channels * l.channels;
    out.samples.resize(count);
    out.channels = l.channels;
    out.frequency = static_cast<int>(l.rate);
    out.comment = l.comment;
    const char* d = b.data() + l.dataAt;
    for (size_t i = 0; i < count; ++i) {
        const char* s = d + i * width;
        float v = 0;
        if (l.format == 3) {
            // Assembles the bit pattern first and copies it into the float, so the result doesn't
            // depend on host byte order or alignment.
            uint32_t bits = get32(std::string_view(s, 4), 0);
            std::memcpy(&v, &bits, 4);
            if (std::isnan(v)) v = 0;  // clamping keeps a NaN, which would poison every sum after it
        } else if (width == 1) {
            // 8-bit WAVE samples are unsigned with silence at 128: 0 gives -1 and 255 about 0.992.
            v = (static_cast<unsigned char>(s[0]) - 128) / 128.0f;
        } else if (width == 2) {
            v = static_cast<int16_t>(get16(std::string_view(s, 2), 0)) / 32768.0f;
        } else if (width == 3) {
            // Only the top byte is signed and carries the sign. FF FF FF gives 65535 | -65536 =
            // -1.
            int32_t x = static_cast<unsigned char>(s[0]) | static_cast<unsigned char>(s[1]) << 8 |
                        static_cast<signed char>(s[2]) * 65536;
            v = static_cast<float>(x) / 8388608.0f;
        } else {
            // Dividing as double leaves a single rounding, at the conversion to float.
            v = static_cast<float>(static_cast<int32_t>(get32(std::string_view(s, 4), 0)) / 2147483648.0);
        }
        // Matters for float files, whose samples may lie outside the range; the integer forms
        // already fit.
        out.samples[i] = std::clamp(v, -1.0f, 1.0f);
    }
    return true;
}

double WavCodec::length(std::string_view b) {
    Layout l;
    std::string error;
    if (!parse(b, l, error)) return -1;
    // Counts whole frames as decode does: 176400 bytes of 16-bit stereo at 44100 Hz are 44100
    // frames, 1 second.
    return static_cast<double>(l.dataBytes / (l.bits / 8) / l.channels) / l.rate;
}

std::string WavCodec::encodePcm16(const std::vector<int16_t>& samples, int channels, int frequency,
                                  const std::string& comment) {
    if (channels <= 0) channels = 1;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string info;
    if (!comment.empty()) {
        // The terminator and any padding are counted in the ICMT size, so "ab" is stored as 4
        // bytes and everything after it stays even-aligned.
        std::string text = comment + '\0';
        if (text.size() & 1) text.push_back('\0');
        info = "INFO";
        info += "ICMT";
        put32(info, static_cast<uint32_t>(text.size()));
        info += text;
    }
    const uint32_t listBytes = info.empty() ? 0 : 8 + static_cast<uint32_t>(info.size());
    std::string b = "RIFF";
    b.reserve(44 + listBytes + dataBytes);
    // The RIFF size leaves out its own 8-byte header. For 100 samples without a comment it is 4 +
    // 24 + 0 + 8 + 200 = 236, in a file of 244 bytes.
    put32(b, 4 + (8 + 16) + listBytes + 8 + dataBytes);
    b += "WAVE";
    b += "fmt ";
    put32(b, 16);
    put16(b, 1);
    put16(b, static_cast<uint16_t>(channels));
    put32(b, static_cast<uint32_t>(frequency));
    put32(b, static_cast<uint32_t>(frequency * channels * 2));
    put16(b, static_cast<uint16_t>(channels * 2));
    put16(b, 16);
    // Must come before the data chunk, where parse stops looking.
    if (!info.empty()) {
        b += "LIST";
        put32(b, static_cast<uint32_t>(info.size()));
        b += info;
    }
    b += "data";
    put32(b, dataBytes);
    for (int16_t s : samples) put16(b, static_cast<uint16_t>(s));
    return b;
}

}  // namespace engine
