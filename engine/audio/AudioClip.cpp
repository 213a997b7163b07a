/*
 * Holds a sound as float samples and puts off decoding until they are needed. A clip made from a
 * file starts with a path and a stated length; the first call that needs sound runs load, which
 * picks WAV or MP3 and adopts the decoded clip's contents. A whole MP3 can keep a stream, and
 * dataUpTo then extends the samples as far as its caller asks. unload drops the samples and arms
 * load again.
 */
#include "engine/audio/AudioClip.h"

#include "engine/audio/AudioSystem.h"
#include "engine/audio/Mp3Decoder.h"
#include "engine/audio/WavCodec.h"
#include "engine/json/Json.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/log/Log.h"

namespace engine {

std::shared_ptr<AudioClip> AudioClip::create(std::string name, double lengthSeconds) {
    return std::make_shared<AudioClip>(std::move(name), lengthSeconds);
}

// Drops a trailing partial frame: 7 samples on 2 channels give 3 frames, so 6 are kept. channels_
// must be set first because samples() divides by it.
std::shared_ptr<AudioClip> AudioClip::fromSamples(std::string name, std::vector<float> samples, int channels,
                                                  int frequency) {
    if (channels <= 0 || frequency <= 0) return nullptr;
    auto clip = std::make_shared<AudioClip>(std::move(name), 0);
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    clip->data_ = std::move(samples);
    clip->data_.resize(clip->samples() * size_t(channels));
    clip->length_ = double(clip->samples()) / frequency;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::fromFile(std::string name, std::string path, double lengthSeconds) {
    auto clip = std::make_shared<AudioClip>(std::move(name), lengthSeconds);
    clip->file_ = std::move(path);
    clip->pending_ = !clip->file_.empty();
    return clip;
}

// Clearing pending_ before the work means a file that fails is read and reported once, not again
// at each call.
void AudioClip::load() const {
    if (!pending_) return;
    pending_ = false;
    std::ifstream in(file_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    std::shared_ptr<AudioClip> c;
    if (!in && bytes.empty())
        why = "can not read the file";
    else
        c = WavCodec::looksLikeWav(bytes) ? fromWav(name_, bytes, &why) : fromMp3(name_, bytes, &why);
    if (!c) {
        Log::error("AudioClip: the sound of ", name_, " in ", file_, " does not decode: ", why);
        return;
    }
    adopt(*c);
}

void AudioClip::adopt(AudioClip& c) const {
    channels_ = c.channels_;
    frequency_ = c.frequency_;
    data_ = std::move(c.data_);
    stream_ = std::move(c.stream_);
    frames_ = c.frames_;
    length_ = c.length_;
}

// While a stream is open data_ holds just the part decoded so far, so the total comes from
// frames_.
size_t AudioClip::samples() const {
    load();
    if (stream_) return frames_;
    return channels_ ? data_.size() / size_t(channels_) : 0;
}

// May return fewer frames than asked when the sound ends or fails early. Decoding can move the
// buffer, so pointers taken from an earlier call must be fetched again.
const std::vector<float>& AudioClip::dataUpTo(size_t frames) const {
    load();
    if (!stream_ || data_.size() / size_t(channels_) >= frames) return data_;
    std::string why;
    if (!stream_->decodeInto(data_, frames, why) && data_.empty())
        Log::error("AudioClip: the sound of ", name_, " does not decode: ", why);
    if (stream_->finished()) {
        // The walk of the headers and the decoder may differ on a damaged tail: the samples win.
        stream_.reset();
        length_ = channels_ && frequency_ ? double(data_.size() / size_t(channels_)) / frequency_ : 0;
    }
    return data_;
}

// Only file-backed clips can go, since others could not be read again; edits made by writeSamples
// are lost.
bool AudioClip::unload() {
    if (file_.empty() || (data_.empty() && !stream_)) return false;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<float>().swap(data_);
    stream_.reset();
    pending_ = true;
    return true;
}

std::shared_ptr<AudioClip> AudioClip::fromMp3(std::string name, std::string_view bytes, std::string* error) {
    std::string why;
    auto fail = [&] {
        if (error) *error = why;
        return nullptr;
    };
    // A whole stream decodes as it plays; a damaged one at once, so that its length is what decodes.
    if (Mp3Decoder::isWhole(bytes)) {
        auto stream = std::make_unique<Mp3Decoder::Stream>();
        // The stream gets its own copy of the bytes, since it can outlive the caller's view.
        if (!stream->open(std::string(bytes), why)) return fail();
        if (stream->totalFrames() > 0) {
            auto clip = std::make_shared<AudioClip>(std::move(name), 0);
            clip->channels_ = stream->channels();
            clip->frequency_ = stream->frequency();
            clip->frames_ = stream->totalFrames();
            clip->length_ = double(clip->frames_) / clip->frequency_;
            // The first step shows that it is sound, not only frame headers.
            if (!stream->decodeInto(clip->data_, 1, why)) return fail();
            // A very short sound can finish in that first step; it needs no stream, and its length
            // comes from the samples.
            if (!stream->finished())
                clip->stream_ = std::move(stream);
            else
                clip->length_ = double(clip->data_.size() / size_t(clip->channels_)) / clip->frequency_;
            return clip;
        }
    }
    Mp3Decoder::Result r;
    if (!Mp3Decoder::decode(bytes, r, why)) return fail();
    return fromSamples(std::move(name), std::move(r.samples), r.channels, r.frequency);
}

std::shared_ptr<AudioClip> AudioClip::fromWav(std::string name, std::string_view bytes, std::string* error) {
    WavCodec::Result r;
    std::string why;
    if (!WavCodec::decode(bytes, r, why)) {
        if (error) *error = why;
        return nullptr;
    }
    return fromSamples(std::move(name), std::move(r.samples), r.channels, r.frequency);
}

// offset and count are in single samples, not frames. With 100 samples, offset 95 and count 10,
// five are written; the clip never grows.
void AudioClip::writeSamples(size_t offset, const float* values, size_t count) {
    data();
    if (offset >= data_.size()) return;
    count = std::min(count, data_.size() - offset);
    std::copy(values, values + count, data_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void FieldTraits<std::shared_ptr<AudioClip>>::read(const Json& j, std::shared_ptr<AudioClip>& v, FieldBinder& b) {
    if (!j.is_string()) {
        b.warn("a clip is named by a string");
        return;
    }
    auto name = j.get<std::string>();
    // Cleared first, so an empty or unknown name leaves null and not the former clip.
    v = nullptr;
    if (name.empty()) return;
    v = AudioSystem::current().clips().get(name);
    if (!v) b.warn("unknown clip " + name);
}

void FieldTraits<std::shared_ptr<AudioClip>>::write(Json& j, const std::shared_ptr<AudioClip>& v, FieldBinder&) {
    j = v ? Json(v->name()) : Json(nullptr);
}

}  // namespace engine
