#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip;

// The phone's microphone. Recording runs on the engine clock: start() hands out a mono clip of
// the full requested length, silent at first, and clock time passing fills it with what the
// microphone hears. Headless, what it hears is fed in (WAV files, samples); when nothing is
// queued it hears silence. Main thread only.
class Microphone {
public:
    static constexpr const char* kDefaultDevice = "Built-in Microphone";

    // `permitted` says whether the app may record now (the runtime permission).
    explicit Microphone(std::function<bool()> permitted = {});

    // The engine clock by default; tests may give their own.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // --- the device ---
    // Empty when the phone has no microphone.
    std::vector<std::string> devices() const;
    void setPresent(bool present);
    bool present() const { return present_; }

    // Starts recording `device` ("" is the default one) into a new clip of `lengthSec` seconds at
    // `frequency` samples per second; a running recording of it ends first. Null when there is no
    // such device, the app may not record, or the length or rate is not positive.
    std::shared_ptr<AudioClip> start(const std::string& device, bool loop, int lengthSec, int frequency);
    void end(const std::string& device);
    // True from start() until end() or, without loop, until the clip is full.
    bool isRecording(const std::string& device);
    // Sample frames recorded into the clip so far (where the next one goes when looping).
    int getPosition(const std::string& device);

    // --- what it hears ---
    // Queues the samples of a WAV file (mixed to mono) after what is queued; false with the
    // reason when the file cannot be read as WAV.
    bool hearFile(const std::string& path, std::string& error);
    void hear(std::vector<float> mono, int frequency);
    // Seconds of queued sound not heard yet.
    double queuedSeconds() const;
    // The next `frames` frames at `frequency` of what it hears: the queue first, then the live
    // device, silence when there is neither. Recording takes from here; so does the host's own
    // recorder.
    std::vector<float> take(size_t frames, int frequency);

    // A real capture device (the desktop window's): what it heard since it last restarted, in
    // order. Queued sound still comes first, so scripted input works with a device too.
    struct LiveInput {
        std::function<void()> restart;                        // forget what was heard
        std::function<std::vector<float>(size_t, int)> take;  // up to n frames at a rate
    };
    void setLive(LiveInput live) { live_ = std::move(live); }
    void clearLive() { live_ = {}; }
    // A recording begins: the live device hears from now on, not what it caught before.
    void listenFromNow();

private:
    struct Segment {
        std::vector<float> samples;
        int frequency = 0;
        double at = 0;  // position in samples
    };
    struct Recording {
        std::shared_ptr<AudioClip> clip;
        double startedAt = 0;
        bool loop = false;
        int frequency = 0;
        size_t length = 0;  // frames in the clip
        size_t filled = 0;  // frames taken since start
        bool running = false;
    };
    double now() const;
    bool known(const std::string& device) const;
    // Takes what the clock says has been heard since the last fill into the clip.
    void fill();

    std::function<bool()> permitted_;
    std::function<double()> clock_;
    bool present_ = true;
    Recording rec_;
    std::deque<Segment> queue_;
    LiveInput live_;
};

}  // namespace engine
