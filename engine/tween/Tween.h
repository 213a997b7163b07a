#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/Math.h"
#include "engine/tween/Ease.h"
#include "engine/tween/TweenRecord.h"

namespace engine {

class TweenManager;

// A handle to a running tween. Copies refer to the same tween; a handle whose tween has
// completed or been killed (or whose engine has gone) does nothing.
// Set duration-related options (delay, loops) before the tween is appended to a sequence.
class Tween {
public:
    Tween() = default;

    // Neither completed nor killed.
    bool isActive() const;
    // Active and not paused.
    bool isPlaying() const;
    explicit operator bool() const { return isActive(); }

    Tween& setEase(Ease e);
    Tween& setDelay(double seconds);
    // loops < 0: forever. Yoyo plays every other loop backwards.
    Tween& setLoops(int loops, LoopType type = LoopType::Restart);
    // Start values instead of the target's values when the tween starts.
    Tween& setFrom(float v);
    Tween& setFrom(const Vec3& v);
    Tween& setFrom(const Color& c);
    Tween& onComplete(std::function<void()> fn);
    Tween& onStepComplete(std::function<void()> fn);  // after each loop
    Tween& onUpdate(std::function<void()> fn);        // after each write

    // Stops the tween; with `complete` it first jumps to its end value and calls onComplete.
    void kill(bool complete = false);
    void complete() { kill(true); }
    void pause();
    void play();

    // Seconds since the tween's time 0, loops included (negative during the delay).
    double elapsed() const;
    // One loop, in seconds.
    double duration() const;
    int completedLoops() const;

    bool operator==(const Tween& o) const {
        return slot_ == o.slot_ && gen_ == o.gen_ && !mgr_.owner_before(o.mgr_) && !o.mgr_.owner_before(mgr_);
    }

protected:
    friend class TweenManager;
    friend class Sequence;
    Tween(std::weak_ptr<TweenManager> m, uint32_t slot, uint32_t gen) : mgr_(std::move(m)), slot_(slot), gen_(gen) {}
    // The record of a live tween, or null.
    detail::TweenHot* hot(std::shared_ptr<TweenManager>& keep) const;
    detail::TweenSlot* slotData(std::shared_ptr<TweenManager>& keep) const;

    std::weak_ptr<TweenManager> mgr_;
    uint32_t slot_ = detail::kNoTween;
    uint32_t gen_ = 0;
};

}  // namespace engine
