#include "engine/task/TimerQueue.h"

#include "engine/core/Component.h"
#include "engine/core/FrameProfile.h"

namespace engine {

namespace {
// Lets a timer due at 0.1 + 0.2 fire on a tick at 0.3, although that sum is slightly larger in
// doubles.
constexpr double kTimeEpsilon = 1e-7;
}

void TimerQueue::setClock(std::function<double()> now) { now_ = std::move(now); }

std::shared_ptr<TimerEntry> TimerQueue::arm(Component* owner, std::string name, double delay, double rate,
                                            std::function<void()> fn) {
    auto e = std::make_shared<TimerEntry>();
    e->owner = owner;
    e->name = std::move(name);
    e->fn = std::move(fn);
    e->due = now_() + (delay > 0 ? delay : 0);
    e->rate = rate;
    Slot s{e->due, order_++, e};
    // A timer armed while timers fire waits for the next tick at the earliest.
    if (firing_)
        held_.push_back(std::move(s));
    else
        heap_.push(std::move(s));
    return e;
}

void TimerQueue::fireDue() {
    const double now = now_();
    firing_ = true;
    while (!heap_.empty() && heap_.top().due <= now + kTimeEpsilon) {
        Slot s = heap_.top();
        heap_.pop();
        auto e = s.entry.lock();
        if (!e || e->cancelled) continue;
        if (e->rate > 0) {
            e->due += e->rate;
            held_.push_back({e->due, order_++, e});
        } else {
            e->cancelled = true;
            if (e->owner) e->owner->timerFired(e);
        }
        auto fn = e->fn;  // the call may cancel or re-arm this very timer
        if (!fn) continue;
        if (!profile_) {
            fn();
            continue;
        }
        const auto t0 = FrameProfile::Clock::now();
        // The names are taken first: the call may destroy the owner or re-arm the timer.
        const std::string* owner = e->owner ? &e->owner->typeName() : nullptr;
        std::string name = e->name;
        fn();
        profile_->work(t0, [&] { return "timer " + (owner ? *owner + "." : std::string()) + name; });
    }
    firing_ = false;
    for (auto& s : held_) heap_.push(std::move(s));
    held_.clear();
}

}  // namespace engine
