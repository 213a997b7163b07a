// The walk of every tick and the exact paths (completion, sequences) share one write switch.
#include "engine/tween/TweenManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/tween/TweenTime.h"

namespace engine {

using namespace detail;

namespace {

// a*(1-t) + b*t is exact at both ends, unlike a + (b-a)*t.
inline float mix(float a, float b, float t) { return a * (1 - t) + b * t; }

// Targets are scattered in memory and each tween reads its target's lifetime count and flags
// before writing it; fetching them some records ahead keeps the walk from waiting on memory.
constexpr size_t kPrefetchAhead = 12;

inline void prefetchTarget(const TweenHot& h, const std::weak_ptr<void>& life) {
    const char* t = static_cast<const char*>(h.target);
    if (!t) return;
    __builtin_prefetch(t, 1);
    __builtin_prefetch(t + 64, 1);
    __builtin_prefetch(t + 127, 1);
    // The second word of a weak_ptr is its control block; only a hint, never dereferenced here.
    static_assert(sizeof(std::weak_ptr<void>) == 2 * sizeof(void*));
    const void* ctrl;
    std::memcpy(&ctrl, reinterpret_cast<const char*>(&life) + sizeof(void*), sizeof ctrl);
    __builtin_prefetch(ctrl);
}

}  // namespace

void TweenManager::begin(uint32_t slot) {
    Hot& h = hotAt(slot);
    h.flags |= kStarted;
    if (h.kind == TweenKind::Sequence || h.kind == TweenKind::Text) return;
    if (h.flags & kHasGetter) {
        float v[4] = {0, 0, 0, 0};
        if (auto& get = slots_[slot].get) get(h.target, v);  // user code: the record may move
        Hot& h2 = hotAt(slot);
        std::copy(v, v + 3, h2.from);
        extraAt(slot).from3 = v[3];
        return;
    }
    if (!(h.flags & kFromSet)) {
        auto* o = static_cast<GameObject*>(h.target);
        auto put = [&h](const Vec3& v) { h.from[0] = v.x, h.from[1] = v.y, h.from[2] = v.z; };
        switch (h.kind) {
        case TweenKind::WorldPosition:
        case TweenKind::JumpWorld: put(o->worldPosition()); break;
        case TweenKind::LocalPosition:
        case TweenKind::JumpLocal: put(o->transform.localPosition); break;
        case TweenKind::LocalX: h.from[0] = o->transform.localPosition.x; break;
        case TweenKind::LocalY: h.from[0] = o->transform.localPosition.y; break;
        case TweenKind::LocalZ: h.from[0] = o->transform.localPosition.z; break;
        case TweenKind::LocalEuler: put(o->transform.localEulerAngles); break;
        case TweenKind::LocalScale: put(o->transform.localScale); break;
        default: break;
        }
    }
    if (h.kind == TweenKind::LocalEuler && (h.flags & kShortest)) {
        const Extra& x = extraAt(slot);
        for (int i = 0; i < 3; ++i)
            h.to[i] = h.from[i] + float(std::remainder(double(x.x.exact[i]) - h.from[i], 360.0));
    }
}

// Writes the value at eased time `e` (`raw`: the uneased time, for jumps and text): the one
// place that knows how each kind reaches its target, for the walk and the exact paths alike.
inline __attribute__((always_inline)) void TweenManager::write(size_t i, float e, float raw, bool exactEnd) {
    Hot& h = hot_[i];
    auto* o = static_cast<GameObject*>(h.target);
    const Vec3 v{mix(h.from[0], h.to[0], e), mix(h.from[1], h.to[1], e), mix(h.from[2], h.to[2], e)};
    switch (h.kind) {
    case TweenKind::LocalPosition: o->transform.localPosition = v; return;
    case TweenKind::WorldPosition: o->setWorldPosition(v); return;
    case TweenKind::LocalX: o->transform.localPosition.x = v.x; return;
    case TweenKind::LocalY: o->transform.localPosition.y = v.x; return;
    case TweenKind::LocalZ: o->transform.localPosition.z = v.x; return;
    case TweenKind::LocalScale: o->transform.localScale = v; return;
    case TweenKind::LocalEuler: {
        const Extra& x = extra_[i];
        if (exactEnd && e == 1)
            o->transform.localEulerAngles = {x.x.exact[0], x.x.exact[1], x.x.exact[2]};
        else
            o->transform.localEulerAngles = v;
        return;
    }
    case TweenKind::JumpWorld:
    case TweenKind::JumpLocal: {
        const Extra& x = extra_[i];
        Vec3 p = v;
        float hops = raw * float(x.x.jump.count);
        float f = hops - std::floor(hops);
        if (exactEnd || hops >= float(x.x.jump.count)) f = 0;
        p.y += x.x.jump.power * 4 * f * (1 - f);
        if (h.kind == TweenKind::JumpLocal)
            o->transform.localPosition = p;
        else
            o->setWorldPosition(p);
        return;
    }
    case TweenKind::ValueFast: {
        const Extra& x = extra_[i];
        const float vals[4] = {v.x, v.y, v.z, mix(x.from3, x.to3, e)};
        x.x.fast.thunk(x.x.fast.fn, h.target, vals);
        return;
    }
    case TweenKind::ValueCall: {
        const Extra& x = extra_[i];
        const float vals[4] = {v.x, v.y, v.z, mix(x.from3, x.to3, e)};
        if (auto& set = slots_[h.slot].set) set(h.target, vals);
        return;
    }
    case TweenKind::Text: {
        TextData& td = *slots_[h.slot].text;
        int64_t n;
        if (td.counter) {
            n = std::llround(double(td.from) * (1 - double(e)) + double(td.to) * double(e));
        } else {
            auto count = int64_t(td.ends.size());
            n = exactEnd && e == 1 ? count
                                   : std::clamp<int64_t>(int64_t(std::floor(double(e) * double(count))), 0, count);
        }
        Extra& x = extra_[i];
        if (n == x.x.shown) return;
        x.x.shown = n;
        void* target = h.target;
        if (td.counter)
            td.set(target, std::to_string(n));
        else
            td.set(target, td.text.substr(0, n ? td.ends[size_t(n - 1)] : 0));
        return;
    }
    case TweenKind::Sequence: return;
    }
}

void TweenManager::applyAt(uint32_t slot, double local, int loops) {
    const size_t i = slots_[slot].index;
    const Hot& h = hot_[i];
    const double d = slots_[slot].duration;
    const bool yoyo = h.loopType == LoopType::Yoyo;
    if (d <= 0 || local >= d * loops) {
        float end = (yoyo && ((loops - 1) & 1)) ? 0.f : 1.f;
        write(i, end, end, true);
        return;
    }
    if (local < 0) local = 0;
    auto k = int64_t(local / d);
    float raw = float((local - double(k) * d) / d);
    if (yoyo && (k & 1)) raw = 1 - raw;
    write(i, easeValue(h.ease, raw), raw, false);
}

double TweenManager::fullDuration(uint32_t slot) const {
    const Slot& sl = slots_[slot];
    const Hot& h = hot_[sl.index];
    const double d = sl.seq ? sl.seq->duration : sl.duration;
    if (d <= 0) return 0;
    if (h.loops < 0) return INFINITY;
    return d * effectiveLoops(h);
}

void TweenManager::finish(uint32_t slot) {
    applyAt(slot, fullDuration(slot), effectiveLoops(hotAt(slot)));
    if (!slots_[slot].live) return;
    const Hot& h = hotAt(slot);
    const bool step = h.flags & kHasStep, upd = h.flags & kHasUpdate;
    const int loops = effectiveLoops(h);
    if (upd) fire(&Slot::onUpdate, slot);
    if (step && slots_[slot].live) fireSteps(slot, loops);
    if (!slots_[slot].live) return;
    markDead(slot);
    fire(&Slot::onComplete, slot);
}

// The general path of the walk: first start, sequences, setters through std::function,
// text, and tweens with per-step callbacks.
void TweenManager::step(size_t i, double e) {
    const uint32_t slot = hot_[i].slot;
    if (!(hot_[i].flags & kStarted)) {
        begin(slot);
        if (!slots_[slot].live) return;
    }
    const Hot& h = hot_[slots_[slot].index];
    if (h.kind == TweenKind::Sequence) {
        advanceSequence(slot, e);
        return;
    }
    const double d = slots_[slot].duration;
    if (d <= 0 || (h.loops > 0 && e >= d * h.loops)) {
        finish(slot);
        return;
    }
    const double q = e / d;
    const auto k = int64_t(q);
    float raw = float(q - double(k));
    if (h.loopType == LoopType::Yoyo && (k & 1)) raw = 1 - raw;
    const uint16_t flags = h.flags;
    write(slots_[slot].index, easeValue(h.ease, raw), raw, false);
    if (!slots_[slot].live) return;
    if (flags & kHasUpdate) fire(&Slot::onUpdate, slot);
    if ((flags & kHasStep) && slots_[slot].live) fireSteps(slot, int32_t(std::min<int64_t>(k, INT32_MAX)));
}

void TweenManager::update(double now) {
    const size_t n = hot_.size();  // tweens created during the walk start next tick
    for (size_t i = 0; i < n; ++i) {
        if (i + kPrefetchAhead < n) prefetchTarget(hot_[i + kPrefetchAhead], life_[i + kPrefetchAhead]);
        const Hot& h = hot_[i];
        if (h.flags & (kDead | kNested | kPaused)) continue;
        const double e = now - h.startAt;
        if (e < 0) continue;
        if (!targetAlive(i)) {
            markDead(h.slot);
            continue;
        }
        // Plain transform and typed-value tweens, once started, take the short road.
        if (!(h.flags & kStarted) || (h.flags & (kHasStep | kHasUpdate)) || h.kind > TweenKind::ValueFast) {
            step(i, e);
            continue;
        }
        const double d = h.duration;
        if (d <= 0 || (h.loops > 0 && e >= d * h.loops)) {
            finish(h.slot);
            continue;
        }
        const double q = e * double(h.invDuration);
        auto k = int64_t(q);
        float raw = float(q - double(k));
        if (h.loops > 0 && k >= h.loops) k = h.loops - 1, raw = 1;  // rounding of the reciprocal
        if (h.loopType == LoopType::Yoyo && (k & 1)) raw = 1 - raw;
        write(i, easeCommon(h.ease, raw), raw, false);
    }
    compact();
}

}  // namespace engine
