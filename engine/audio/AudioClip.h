#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Mp3Decoder.h"
#include "engine/core/FieldBinder.h"

namespace engine {

// A sound: a name and a length; decoded clips also carry their samples.
class AudioClip {
public:
    // An authored clip (the scene's music and effects): name and length only.
    static std::shared_ptr<AudioClip> create(std::string name, double lengthSeconds);
    // PCM samples, interleaved, -1..1.
    static std::shared_ptr<AudioClip> fromSamples(std::string name, std::vector<float> samples, int channels,
                                                  int frequency);
    // An authored clip with its sound in a file (MP3 or WAVE), decoded on first use of its
    // samples; its length is the authored one until then, the file's after.
    static std::shared_ptr<AudioClip> fromFile(std::string name, std::string path, double lengthSeconds);
    // MP3 bytes (a download, a cached file). Null, with the reason in `error`, when the bytes
    // are not MP3 audio, such as an error reply in JSON or HTML. Its length comes from a walk of
    // the frame headers; the samples are decoded only as far as a reader asks for them.
    static std::shared_ptr<AudioClip> fromMp3(std::string name, std::string_view bytes, std::string* error = nullptr);
    // WAVE bytes (a recording, the host's own synthesis). Null, with the reason, otherwise.
    static std::shared_ptr<AudioClip> fromWav(std::string name, std::string_view bytes, std::string* error = nullptr);

    const std::string& name() const { return name_; }
    double length() const { return length_; }
    int channels() const { return load(), channels_; }
    int frequency() const { return load(), frequency_; }
    // Sample frames per channel (0 for authored clips).
    size_t samples() const;
    // Whether the clip has samples (some may still wait to be decoded).
    bool decoded() const { return load(), stream_ || !data_.empty(); }
    // Every sample: decodes what is left.
    const std::vector<float>& data() const { return dataUpTo(SIZE_MAX); }
    // The samples, decoded at least up to sample frame `frames` (or the end): a player reading
    // along its position decodes a little at a time. Its size may still be short of samples().
    const std::vector<float>& dataUpTo(size_t frames) const;
    // The file an authored clip's sound comes from ("" for none).
    const std::string& file() const { return file_; }
    // Whether the samples are in memory now (asking decodes nothing).
    bool loaded() const { return !data_.empty(); }
    // Lets go of the samples of a clip whose sound is in a file; they are decoded again on next
    // use. False, keeping them, for a clip that has no file to come back from.
    bool unload();
    // Overwrites sample values from `offset` (interleaved index) on, within the clip; the
    // microphone fills its clip this way while it records.
    void writeSamples(size_t offset, const float* values, size_t count);

    AudioClip(std::string name, double length) : name_(std::move(name)), length_(length < 0 ? 0 : length) {}

private:
    // Decodes the file on first call; a file that does not decode is logged once and stays silent.
    void load() const;
    // Takes the sound of `c` (a decoded file).
    void adopt(AudioClip& c) const;

    std::string name_;
    mutable double length_ = 0;
    mutable int channels_ = 0;
    mutable int frequency_ = 0;
    mutable std::vector<float> data_;
    // MP3 samples not decoded yet; `frames_` is the whole clip's count meanwhile.
    mutable std::unique_ptr<Mp3Decoder::Stream> stream_;
    mutable size_t frames_ = 0;
    std::string file_;
    mutable bool pending_ = false;
};

// Authored fields name clips; the engine's clip library resolves the names.
template <>
struct FieldTraits<std::shared_ptr<AudioClip>> {
    static void read(const Json& j, std::shared_ptr<AudioClip>& v, FieldBinder& b);
    static void write(Json& j, const std::shared_ptr<AudioClip>& v, FieldBinder& b);
};

}  // namespace engine
