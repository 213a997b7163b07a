#pragma once
#include <functional>

#include "engine/tween/Tween.h"

namespace engine {

// A timeline of tweens and callbacks played as one tween. Tweens added to a sequence are
// driven by it (their own delay shifts them inside it; infinite loops count as one) and end
// with it. Callbacks fire when the sequence's time passes their point, in either direction.
class Sequence : public Tween {
public:
    Sequence() = default;

    // At the current end of the sequence.
    Sequence& append(Tween t);
    // At the start of the last appended tween.
    Sequence& join(Tween t);
    // At `at` seconds from the sequence's start (the sequence grows if needed).
    Sequence& insert(double at, Tween t);
    // A gap at the end.
    Sequence& appendInterval(double seconds);
    Sequence& appendCallback(std::function<void()> fn);
    Sequence& insertCallback(double at, std::function<void()> fn);

    // The sequence lives only as long as `target`, and killTweensOf(target) kills it.
    template <class T>
    Sequence& setTarget(const std::weak_ptr<T>& target);

    Sequence& setDelay(double s) {
        Tween::setDelay(s);
        return *this;
    }
    Sequence& setLoops(int loops, LoopType type = LoopType::Restart) {
        Tween::setLoops(loops, type);
        return *this;
    }
    Sequence& onComplete(std::function<void()> fn) {
        Tween::onComplete(std::move(fn));
        return *this;
    }
    Sequence& onStepComplete(std::function<void()> fn) {
        Tween::onStepComplete(std::move(fn));
        return *this;
    }

private:
    friend class TweenManager;
    Sequence(std::weak_ptr<TweenManager> m, uint32_t slot, uint32_t gen) : Tween(std::move(m), slot, gen) {}
    bool add(double at, Tween t, bool isJoin);
    void addCallback(double at, std::function<void()> fn);
    void setLife(void* canonical, detail::TargetKind kind, std::weak_ptr<void> life);
};

}  // namespace engine
