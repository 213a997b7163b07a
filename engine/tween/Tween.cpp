/*
 * Implements the tween handle, which stores a slot number and a generation and looks the record up
 * on every call. If the manager has gone or the generation differs, calls do nothing or return
 * zero or false. Timing options work by moving the start time in the record, so progress stays a
 * plain difference between the clock and that time.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/tween/TweenManager.h"

namespace engine {

using namespace detail;

TweenHot* Tween::hot(std::shared_ptr<TweenManager>& keep) const {
    // The caller's `keep` holds the manager alive for as long as the returned pointer is used. The
    // pointer must not be kept across calls that can create tweens, as the records may move.
    keep = mgr_.lock();
    return keep ? keep->hotOf(slot_, gen_) : nullptr;
}

TweenSlot* Tween::slotData(std::shared_ptr<TweenManager>& keep) const {
    return hot(keep) ? &keep->slots_[slot_] : nullptr;
}

bool Tween::isActive() const {
    std::shared_ptr<TweenManager> m;
    return hot(m) != nullptr;
}

bool Tween::isPlaying() const {
    std::shared_ptr<TweenManager> m;
    auto* h = hot(m);
    return h && !(h->flags & kPaused);
}

Tween& Tween::setEase(Ease e) {
    std::shared_ptr<TweenManager> m;
    if (auto* h = hot(m)) h->ease = e;
    return *this;
}

Tween& Tween::setDelay(double seconds) {
    std::shared_ptr<TweenManager> m;
    auto* h = hot(m);
    if (!h || (h->flags & (kNested | kStarted))) return *this;
    if (seconds < 0) seconds = 0;
    auto& sl = m->slots_[slot_];
    // Applies just the difference to the earlier delay: created at 10, a delay of 2 gives 12, and
    // changing it to 0.5 gives 10.5.
    h->startAt += seconds - sl.delay;
    sl.delay = seconds;
    return *this;
}

Tween& Tween::setLoops(int loops, LoopType type) {
    std::shared_ptr<TweenManager> m;
    auto* h = hot(m);
    if (!h || (h->flags & kNested)) return *this;
    // Normalizes the count: any negative value becomes -1 for endless, and 0 becomes 1.
    h->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    h->loopType = type;
    return *this;
}

Tween& Tween::setFrom(float v) {
    std::shared_ptr<TweenManager> m;
    if (hot(m)) m->setFromValues(slot_, &v, 1);
    return *this;
}

Tween& Tween::setFrom(const Vec3& v) {
    std::shared_ptr<TweenManager> m;
    auto* h = hot(m);
    if (!h) return *this;
    // Single-axis tweens keep their value in component 0, so the matching axis is picked here.
    // LocalX needs no case because x is already first.
    if (h->kind == TweenKind::LocalY) return setFrom(v.y);
    if (h->kind == TweenKind::LocalZ) return setFrom(v.z);
    float f[3] = {v.x, v.y, v.z};
    m->setFromValues(slot_, f, 3);
    return *this;
}

Tween& Tween::setFrom(const Color& c) {
    std::shared_ptr<TweenManager> m;
    float f[4] = {c.r, c.g, c.b, c.a};
    if (hot(m)) m->setFromValues(slot_, f, 4);
    return *this;
}

Tween& Tween::onComplete(std::function<void()> fn) {
    std::shared_ptr<TweenManager> m;
    if (auto* s = slotData(m)) s->onComplete = std::move(fn);
    return *this;
}

Tween& Tween::onStepComplete(std::function<void()> fn) {
    std::shared_ptr<TweenManager> m;
    if (auto* h = hot(m)) {
        // The flag takes the tween off the manager's short path, which does not fire callbacks.
        h->flags = uint16_t(fn ? (h->flags | kHasStep) : (h->flags & ~kHasStep));
        m->slots_[slot_].onStep = std::move(fn);
        // Set on a one-second loop at 2.5 s, this stores 2, so the first call comes after the
        // third loop.
        m->slots_[slot_].loopsDone = completedLoops();  // steps count from now on
    }
    return *this;
}

Tween& Tween::onUpdate(std::function<void()> fn) {
    std::shared_ptr<TweenManager> m;
    if (auto* h = hot(m)) {
        h->flags = uint16_t(fn ? (h->flags | kHasUpdate) : (h->flags & ~kHasUpdate));
        m->slots_[slot_].onUpdate = std::move(fn);
    }
    return *this;
}

void Tween::kill(bool complete) {
    std::shared_ptr<TweenManager> m;
    if (hot(m)) m->kill(slot_, complete);
}

void Tween::pause() {
    std::shared_ptr<TweenManager> m;
    auto* h = hot(m);
    if (!h || (h->flags & kPaused)) return;
    h->flags |= kPaused;
    m->slots_[slot_].pausedAt = m->engine_->time();
}

void Tween::play() {
    std::shared_ptr<TweenManager> m;
    auto* h = hot(m);
    if (!h || !(h->flags & kPaused)) return;
    h->flags &= uint16_t(~kPaused);
    // Shifts the start by the length of the pause: started at 10, paused at 12 and resumed at 15
    // gives 13, so elapsed is 2 again.
    h->startAt += m->engine_->time() - m->slots_[slot_].pausedAt;
}

double Tween::elapsed() const {
    std::shared_ptr<TweenManager> m;
    auto* h = hot(m);
    if (!h) return 0;
    double now = (h->flags & kPaused) ? m->slots_[slot_].pausedAt : m->engine_->time();
    return now - h->startAt;
}

double Tween::duration() const {
    std::shared_ptr<TweenManager> m;
    if (!hot(m)) return 0;
    const auto& sl = m->slots_[slot_];
    // A sequence's length grows as items are added and is kept in double precision in its own
    // data.
    return sl.seq ? sl.seq->duration : sl.duration;
}

int Tween::completedLoops() const {
    std::shared_ptr<TweenManager> m;
    auto* h = hot(m);
    if (!h) return 0;
    // A nested tween's time comes from its parent, so the clock says nothing about its loops.
    if (h->flags & kNested) return m->slots_[slot_].loopsDone;
    double d = duration(), e = elapsed();
    if (d <= 0 || e <= 0) return 0;
    double k = std::floor(e / d);
    // Time may run past the end before the next update: 7 s into two loops of 2 s gives 3, capped
    // to 2.
    if (h->loops > 0) k = std::min(k, double(h->loops));
    return int(std::min(k, double(INT32_MAX)));
}

}  // namespace engine
