#pragma once
#include <deque>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// A particle emitter reduced to what can be observed headless: how many particles live at a
// time. Particles are emitted at a rate and in a burst at the start of each cycle, and each
// lives `startLifetime` seconds of the object's active time.
class ParticleSystem : public Component {
public:
    void serialize(FieldBinder& b) override;
    void onEnable() override;
    void update() override;

    void play();
    // Stops emitting; with `clear` the live particles go too.
    void stop(bool clear = false);
    void pause();
    void clear() { deaths_.clear(); }
    void emit(int count);

    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isEmitting() const;
    // Playing, or particles still alive.
    bool isAlive() const { return playing_ || !deaths_.empty(); }
    int particleCount() const { return int(deaths_.size()); }
    // Seconds into the current cycle.
    double time() const { return cycleTime_; }

    float startLifetime = 5;
    float startSpeed = 5;
    float rateOverTime = 10;  // particles per second while emitting
    int burstCount = 0;       // emitted at the start of each cycle
    int maxParticles = 1000;
    float duration = 5;  // one cycle
    bool looping = true;
    bool playOnAwake = true;
    Vec3 shapeScale{1, 1, 1};

private:
    void startCycle();

    bool playing_ = false;
    bool paused_ = false;
    bool awakePlayed_ = false;
    double clock_ = 0;  // active time of this system
    double cycleTime_ = 0;
    double emitCarry_ = 0;
    std::deque<double> deaths_;  // death times on clock_, oldest first
};

}  // namespace engine
