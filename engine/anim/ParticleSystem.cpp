/*
 * Simulates a particle system by count alone: each living particle is just its time of death on
 * the system's own clock. Play starts a cycle with an optional burst, and update then moves the
 * clock, removes expired particles and emits at the steady rate. Emission goes through emit, which
 * enforces the particle limit.
 */
#include "engine/anim/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldBinder.h"

ENGINE_COMPONENT(engine::ParticleSystem)

namespace engine {

void ParticleSystem::serialize(FieldBinder& b) {
    b.field("startLifetime", startLifetime).field("startSpeed", startSpeed).field("rateOverTime", rateOverTime);
    b.field("burstCount", burstCount).field("maxParticles", maxParticles).field("duration", duration);
    b.field("looping", looping).field("playOnAwake", playOnAwake).field("shapeScale", shapeScale);
}

void ParticleSystem::onEnable() {
    // Only the first enable starts it; enabling again later does not replay.
    if (playOnAwake && !awakePlayed_) {
        awakePlayed_ = true;
        play();
    }
}

void ParticleSystem::startCycle() {
    cycleTime_ = 0;
    emitCarry_ = 0;
    if (burstCount > 0) emit(burstCount);
}

void ParticleSystem::play() {
    // Resuming continues the cycle where it stood, without a new burst.
    if (paused_) {
        paused_ = false;
        return;
    }
    if (playing_) return;
    playing_ = true;
    startCycle();
}

void ParticleSystem::stop(bool clearParticles) {
    // Unless cleared, living particles stay and expire in later updates.
    playing_ = false;
    paused_ = false;
    cycleTime_ = 0;
    if (clearParticles) clear();
}

void ParticleSystem::pause() {
    if (playing_) paused_ = true;
}

bool ParticleSystem::isEmitting() const { return isPlaying() && (looping || cycleTime_ < duration); }

void ParticleSystem::emit(int count) {
    if (count <= 0 || startLifetime <= 0) return;
    const double death = clock_ + startLifetime;
    // Particles beyond the limit are dropped, not postponed: with 95 alive and a limit of 100,
    // emit(10) adds 5.
    for (int i = 0; i < count && int(deaths_.size()) < std::max(0, maxParticles); ++i) deaths_.push_back(death);
}

void ParticleSystem::update() {
    // The clock stands still too, so a pause does not use up lifetimes.
    if (paused_) return;
    const double dt = Engine::current().deltaTime();
    clock_ += dt;
    // Lifetimes may change between emissions, so the queue is only mostly ordered.
    deaths_.erase(std::remove_if(deaths_.begin(), deaths_.end(), [this](double d) { return d <= clock_; }),
                  deaths_.end());
    if (!playing_) return;
    cycleTime_ += dt;
    if (cycleTime_ >= duration && duration > 0) {
        if (looping) {
            // Emission of the part of this tick that belongs to the old cycle.
            cycleTime_ = std::fmod(cycleTime_, double(duration));
            startCycle();
        } else {
            cycleTime_ = duration;
            if (deaths_.empty()) playing_ = false;  // a finished one-shot system stops once empty
            return;
        }
    }
    // The fraction is carried over: 30 per second at 1/60 s adds 0.5 a tick, so one particle
    // appears every second tick.
    emitCarry_ += double(std::max(0.f, rateOverTime)) * dt;
    auto n = int(std::floor(emitCarry_));
    emitCarry_ -= n;
    emit(n);
}

}  // namespace engine
