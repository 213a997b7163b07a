#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Decodes MPEG audio (layers 1 to 3) held in memory with libmpg123.
class Mp3Decoder {
public:
    struct Result {
        std::vector<float> samples;  // interleaved, -1..1
        int channels = 0;
        int frequency = 0;
        size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
        double length() const { return frequency ? double(frames()) / frequency : 0; }
    };

    // Decodes a clip a piece at a time, so that a long one never costs one frame all its decoding.
    class Stream {
    public:
        Stream();
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        // False, with the reason, unless the bytes open as MPEG audio. The stream keeps them.
        bool open(std::string bytes, std::string& error);
        int channels() const { return channels_; }
        int frequency() const { return frequency_; }
        // Sample frames in the whole stream, from a walk of its frame headers (no decoding).
        size_t totalFrames() const { return total_; }
        // Appends samples to `out` (interleaved) until it holds at least `frames` frames or the
        // stream has ended. False when decoding fails before the first sample.
        bool decodeInto(std::vector<float>& out, size_t frames, std::string& error);
        bool finished() const { return finished_; }

    private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
        int channels_ = 0;
        int frequency_ = 0;
        size_t total_ = 0;
        bool finished_ = false;
    };

    // False, with the reason, unless the bytes are MPEG audio that decodes to some sound.
    static bool decode(std::string_view bytes, Result& out, std::string& error);
    // A cheap check of the start of the data: an ID3 tag or an MPEG frame header followed by
    // another one. Replies that are text (JSON, HTML) or other binary formats fail it.
    static bool looksLikeMp3(std::string_view bytes, std::string* why = nullptr);
    // Whether the bytes are MPEG audio from the first frame to the last, none damaged or cut off
    // (a download that broke off or was corrupted on the way is not).
    static bool isWhole(std::string_view bytes, std::string* why = nullptr);
};

}  // namespace engine
