/*
 * Recognises MP3 data by its frame headers and decodes it to interleaved float samples through
 * mpg123, reading from memory. looksLikeMp3() checks the start of the bytes and isWhole() walks on
 * from there to the end. Stream::open() runs the first check, sets up the decoder and learns
 * format and length; decodeInto() then extends the caller's buffer on demand until the stream is
 * finished. decode() does both in one go.
 */
#include "engine/audio/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace engine {

namespace {

struct FrameHeader {
    size_t length = 0;  // bytes, 0 when not computable (free format)
};

// Checks a 4-byte MPEG audio frame header and computes the frame's length.
bool parseHeader(const unsigned char* p, FrameHeader& h) {
    // A header starts with eleven set bits, the frame sync.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;    // 0: reserved, 1: III, 2: II, 3: I
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    static const int rates[3] = {44100, 48000, 32000};
    // The table holds MPEG 1 rates; 44100 becomes 22050 for MPEG 2 and 11025 for MPEG 2.5.
    int rate = rates[rateIndex];
    if (version == 2) rate /= 2;
    if (version == 0) rate /= 4;
    static const int v1[3][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // III
    };
    static const int v2[3][16] = {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},  // I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},       // II
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},       // III
    };
    const int li = 3 - layer;  // 0: I, 1: II, 2: III
    const int kbps = (version == 3 ? v1 : v2)[li][bitrateIndex];
    // Free format is a valid header whose length stays 0, so callers must test the length before
    // stepping by it.
    if (kbps == 0) {
        h.length = 0;
        return true;
    }
    // Integer division drops the fraction and the padding bit makes up for it: MPEG 1 layer III at
    // 128 kbps and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, or 418 with padding.
    const int bps = kbps * 1000;
    if (li == 0)
        h.length = size_t((12 * bps / rate + padding) * 4);
    else if (li == 2 && version != 3)
        h.length = size_t(72 * bps / rate + padding);
    else
        h.length = size_t(144 * bps / rate + padding);
    return h.length >= 4;
}

// Bytes taken by an ID3v2 tag at the start, 0 when there is none.
size_t id3Size(std::string_view b) {
    if (b.size() < 10 || b.compare(0, 3, "ID3") != 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    for (int i = 6; i < 10; ++i)
        if (p[i] & 0x80) return 0;  // sizes are sync-safe
    // Each size byte carries seven bits: 0, 0, 2, 1 means 2 * 128 + 1 = 257, and the ten header
    // bytes, which the size leaves out, make it 267.
    size_t size = (size_t(p[6]) << 21) | (size_t(p[7]) << 14) | (size_t(p[8]) << 7) | size_t(p[9]);
    size += 10;
    if (p[5] & 0x10) size += 10;  // footer
    return size;
}

// Only picks the wording of an error. At least nine tenths of the first 64 bytes must be printable
// or space, so 58 of 64 pass and 57 do not; bytes from 0x80 up count as text, which lets UTF-8
// through.
bool mostlyText(std::string_view b) {
    size_t n = std::min<size_t>(b.size(), 64), printable = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (std::isprint(c) || std::isspace(c) || c >= 0x80) ++printable;
    }
    return n && printable * 10 >= n * 9;
}

struct MemoryReader {
    std::string data;
    size_t pos = 0;
};

// Read callback for mpg123: hands out what is left when less than n remains, and 0 at the end,
// which mpg123 takes as end of file.
mpg123_ssize_t readMem(void* h, void* buf, size_t n) {
    auto* r = static_cast<MemoryReader*>(h);
    size_t k = std::min(n, r->data.size() - r->pos);
    std::memcpy(buf, r->data.data() + r->pos, k);
    r->pos += k;
    return mpg123_ssize_t(k);
}

// Seek callback with lseek's contract: returns the new position, or -1 with the position unchanged
// when the target lies outside the data. The end itself is a valid target.
off_t seekMem(void* h, off_t off, int whence) {
    auto* r = static_cast<MemoryReader*>(h);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(r->pos) : off_t(r->data.size());
    off_t p = base + off;
    if (p < 0 || p > off_t(r->data.size())) return -1;
    r->pos = size_t(p);
    return p;
}

// Sample frames one read asks for: at least a few MPEG frames, at most a bounded buffer.
constexpr size_t kMinStepFrames = 4096;
constexpr size_t kMaxStepFrames = 65536;

}  // namespace

bool Mp3Decoder::looksLikeMp3(std::string_view bytes, std::string* why) {
    auto fail = [why](const char* m) {
        if (why) *why = m;
        return false;
    };
    if (bytes.empty()) return fail("no data");
    // A tag that ends exactly with the data passes here and is reported below as a tag without
    // audio.
    const size_t tagEnd = id3Size(bytes);
    if (tagEnd > bytes.size()) return fail("truncated ID3 tag");
    size_t at = tagEnd;
    while (at < bytes.size() && at < tagEnd + 1024 && bytes[at] == 0) ++at;  // tag padding
    if (bytes.size() - at < 4)
        return fail(at ? "an ID3 tag without audio" : (mostlyText(bytes) ? "text, not audio" : "too short for audio"));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    FrameHeader h;
    if (!parseHeader(p + at, h))
        return fail(mostlyText(bytes.substr(at)) ? "text, not audio" : "no MPEG audio frame header");
    if (h.length && at + h.length > bytes.size()) return fail("not even one whole MPEG frame");
    // A second header right after the first one makes a chance match in other data unlikely.
    if (h.length && at + h.length + 4 <= bytes.size()) {
        FrameHeader next;
        if (!parseHeader(p + at + h.length, next)) return fail("MPEG frame headers do not follow each other");
    }
    return true;
}

bool Mp3Decoder::isWhole(std::string_view bytes, std::string* why) {
    auto fail = [why](const std::string& m) {
        if (why) *why = m;
        return false;
    };
    if (!looksLikeMp3(bytes, why)) return false;
    // Lands on the same first frame as looksLikeMp3(): that check has already failed if more zeros
    // follow the tag than it skips.
    size_t at = id3Size(bytes);
    while (at < bytes.size() && bytes[at] == 0) ++at;  // tag padding
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    while (at < bytes.size()) {
        // An ID3v1 tag may close the stream.
        if (bytes.size() - at == 128 && bytes.compare(at, 3, "TAG") == 0) return true;
        FrameHeader h;
        if (bytes.size() - at < 4 || !parseHeader(p + at, h))
            return fail("damaged MPEG frame at byte " + std::to_string(at));
        if (h.length == 0) return true;  // free format: frames cannot be walked, the decoder judges
        if (at + h.length > bytes.size()) return fail("the last MPEG frame is cut off");
        at += h.length;
    }
    return true;
}

// Owns the bytes together with the handle that reads them. The destructor body closes the handle
// before `reader` is destroyed, and since mpg123 keeps the reader's address, an Impl must stay
// where it was allocated.
struct Mp3Decoder::Stream::Impl {
    MemoryReader reader;
    mpg123_handle* mh = nullptr;
    ~Impl() {
        if (mh) {
            mpg123_close(mh);
            mpg123_delete(mh);
        }
    }
};

Mp3Decoder::Stream::Stream() = default;
Mp3Decoder::Stream::~Stream() = default;

bool Mp3Decoder::Stream::open(std::string bytes, std::string& error) {
    // Clearing everything first means a failed open leaves no decoder and no format from an
    // earlier stream.
    impl_.reset();
    channels_ = frequency_ = 0;
    total_ = 0;
    finished_ = false;
    if (!looksLikeMp3(bytes, &error)) {
        error = "not MP3 audio: " + error;
        return false;
    }
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });  // needed by older library versions, harmless after

    auto impl = std::make_unique<Impl>();
    impl->reader.data = std::move(bytes);
    int err = MPG123_OK;
    impl->mh = mpg123_new(nullptr, &err);
    if (!impl->mh) {
        error = std::string("mpg123: ") + mpg123_plain_strerror(err);
        return false;
    }
    mpg123_handle* mh = impl->mh;
    // Gapless decoding trims the encoder's delay and padding where the stream records them.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // Clears all output formats, then allows only 32-bit float; decodeInto() relies on this when
    // it lets mpg123 write into a float vector.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t nrates = 0;
    mpg123_rates(&rates, &nrates);
    for (size_t i = 0; i < nrates; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // The callbacks must be in place before the handle is opened. No cleanup callback is given
    // because Impl owns the reader.
    if (mpg123_replace_reader_handle(mh, readMem, seekMem, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &impl->reader) != MPG123_OK) {
        error = std::string("mpg123: ") + mpg123_strerror(mh);
        return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0) {
        error = "not MP3 audio: nothing decoded";
        return false;
    }
    // Parsing every frame header gives the exact length; the samples wait until they are asked for.
    if (mpg123_scan(mh) == MPG123_OK) {
        // When the length is unknown total_ stays 0, which does not mean an empty stream; decode()
        // merely skips its reserve.
        const off_t n = mpg123_length(mh);
        if (n > 0) total_ = size_t(n);
    }
    channels_ = channels;
    frequency_ = int(rate);
    impl_ = std::move(impl);
    return true;
}

// Extends `out` until it holds at least `frames` sample frames or the stream ends. The size of
// `out` is the only record of progress, so pass the same vector, unaltered, on each call. True
// means `out` holds samples, not that `frames` was reached.
bool Mp3Decoder::Stream::decodeInto(std::vector<float>& out, size_t frames, std::string& error) {
    if (!impl_ || finished_) return !out.empty();
    const size_t ch = size_t(channels_);
    // With 1000 frames present and 2000 asked for, the missing 1000 are raised to 4096, so `out`
    // may grow to 5096; this spares small reads. SIZE_MAX runs to the end in steps of 65536.
    while (!finished_ && out.size() / ch < frames) {
        // Decoded straight into the clip's buffer: no copy per step.
        const size_t want = std::clamp(frames - out.size() / ch, kMinStepFrames, kMaxStepFrames) * ch;
        const size_t old = out.size();
        out.resize(old + want);
        size_t done = 0;
        const int r = mpg123_read(impl_->mh, out.data() + old, want * sizeof(float), &done);
        // Cuts the buffer back to what was really written, before the result is looked at, so
        // samples that came with an error or a format change are kept.
        out.resize(old + done / sizeof(float));
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(impl_->mh, &rate, &channels, &encoding);
            if (channels != channels_ || rate != frequency_) {
                finished_ = true;  // a stream that changes format midway keeps what came before
                break;
            }
            // A format notice that matches what open() found changes nothing, so reading goes on.
            continue;
        }
        if (r == MPG123_DONE)
            finished_ = true;
        else if (r != MPG123_OK) {
            // An error after some samples counts as the end of the sound; it is a failure only
            // when nothing was decoded at all.
            finished_ = true;
            if (out.empty()) {
                error = std::string("mpg123: ") + mpg123_strerror(impl_->mh);
                return false;
            }
        }
    }
    if (finished_) {
        // Drops an incomplete last frame: 9 stereo values become 8. Releasing the decoder also
        // frees the compressed bytes, and later calls return at the top.
        out.resize(out.size() / ch * ch);
        impl_.reset();
    }
    return !out.empty();
}

bool Mp3Decoder::decode(std::string_view bytes, Result& out, std::string& error) {
    out = Result{};
    Stream s;
    if (!s.open(std::string(bytes), error)) return false;
    if (s.totalFrames()) out.samples.reserve(s.totalFrames() * size_t(s.channels()));
    if (!s.decodeInto(out.samples, SIZE_MAX, error) || out.samples.empty()) {
        // A stream can end without an mpg123 error and still give no samples, so the reason is
        // filled in here.
        if (error.empty()) error = "not MP3 audio: nothing decoded";
        out = Result{};
        return false;
    }
    out.channels = s.channels();
    out.frequency = s.frequency();
    return true;
}

}  // namespace engine
