#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Spectrum.h"
#include "engine/core/Component.h"

namespace engine {

// Plays clips on the engine clock: a clip started at t plays until t + length / pitch unless
// it loops, whether or not a device renders it. One-shots play over the main clip without
// replacing it; isPlaying() counts them too. Deactivating the object stops the source.
class AudioSource : public Component {
public:
    void serialize(FieldBinder& b) override;
    void onEnable() override;
    void onDisable() override;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A new clip silences the one playing.
    void setClip(std::shared_ptr<AudioClip> c);
    float volume() const { return volume_; }
    void setVolume(float v);
    bool loop() const { return loop_; }
    void setLoop(bool on) { loop_ = on; }
    bool mute() const { return mute_; }
    void setMute(bool on);
    float pitch() const { return pitch_; }
    void setPitch(float p);
    bool playOnAwake() const { return playOnAwake_; }
    void setPlayOnAwake(bool on) { playOnAwake_ = on; }

    // Starts the clip from its beginning (also when paused or playing).
    void play();
    void pause();
    void unPause();
    void stop();
    void playOneShot(std::shared_ptr<AudioClip> c, float volumeScale = 1);

    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Seconds into the clip (0 when stopped).
    double time() const;
    void setTime(double seconds);

    // What the source sounds like at its play position on the engine clock, from the main clip's
    // samples; zeros when nothing plays, when paused, or when the clip has no samples.
    // `out.size()` spectrum magnitudes of `channel` (-1 mixes them) over the sound just played.
    void getSpectrumData(std::vector<float>& out, int channel, FFTWindow window) const;
    // Root mean square of the last `frames` sample frames played, before volume.
    float loudness(size_t frames = 1024) const;
    // The sample frame of the main clip at the play position; -1 when it has none.
    long long playFrame() const;

private:
    struct Voice {
        uint64_t id = 0;
        std::shared_ptr<AudioClip> clip;
        double startAt = 0;  // clock time of the clip's start
        float scale = 1;
    };
    double now() const;
    double position(const Voice& v) const;  // seconds into the clip, loops unrolled
    bool sounding(const Voice& v, bool looping) const;
    void prune();
    void notify(const std::shared_ptr<AudioClip>& c, bool oneShot, float volume);
    float outVolume(float scale) const { return mute_ ? 0.f : volume_ * scale; }

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1;
    float pitch_ = 1;
    bool loop_ = false;
    bool mute_ = false;
    bool playOnAwake_ = false;
    bool awakePlayed_ = false;

    bool mainActive_ = false;
    bool paused_ = false;
    double pausedAt_ = 0;
    Voice main_;
    std::vector<Voice> oneShots_;
};

}  // namespace engine
