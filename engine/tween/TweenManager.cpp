#include "engine/tween/TweenManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/core/Engine.h"
#include "engine/tween/PerEngine.h"

namespace engine {

using namespace detail;

namespace {

// a*(1-t) + b*t is exact at both ends, unlike a + (b-a)*t.
inline float mix(float a, float b, float t) { return a * (1 - t) + b * t; }

inline int effectiveLoops(const TweenHot& h) { return h.loops <= 0 ? 1 : h.loops; }

// Loop index of an unrolled position: a position exactly at k*d ends loop k-1.
inline int64_t loopOf(double p, double d) {
    if (p <= 0) return 0;
    return int64_t(std::ceil(p / d)) - 1;
}

constexpr int64_t kMaxLoopsPerMove = 1000;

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

TweenManager& TweenManager::of(Engine& e) {
    return *PerEngine<TweenManager>::get(e, TickPhase::Tweens,
                                         [](TweenManager& m, Engine& eng, double) { m.update(eng.time()); });
}

TweenManager& TweenManager::current() { return of(Engine::current()); }

TweenManager::TweenManager(Engine& e) : engine_(&e) {}

TweenManager::~TweenManager() = default;

// ---- records ------------------------------------------------------------------------------

Tween TweenManager::create(TweenKind kind, double duration, void* target, TargetKind tk, std::weak_ptr<void> life) {
    uint32_t s;
    if (!freeSlots_.empty()) {
        s = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        s = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    // Both the walk and the exact paths use the float duration, so they agree on the end.
    if (!(duration > 0)) duration = 0;
    duration = double(float(duration));
    Slot& sl = slots_[s];
    sl.live = true;
    sl.index = uint32_t(hot_.size());
    sl.parent = kNoTween;
    sl.delay = 0;
    sl.duration = duration;
    sl.loopsDone = 0;
    Hot& h = hot_.emplace_back();
    h.startAt = engine_->time();
    h.duration = float(duration);
    h.invDuration = duration > 0 ? float(1.0 / duration) : 0.f;
    h.slot = s;
    h.kind = kind;
    h.target = target;
    h.targetKind = target ? tk : TargetKind::None;
    life_.emplace_back(target ? std::move(life) : std::weak_ptr<void>());
    extra_.emplace_back();
    ++live_;
    if (target) link(s, target);
    return handleOf(s);
}

void TweenManager::setValues(uint32_t slot, const float* from, const float* to, int n) {
    Hot& h = hotAt(slot);
    Extra& x = extraAt(slot);
    h.dims = uint8_t(n);
    for (int i = 0; i < 3; ++i) h.to[i] = i < n ? to[i] : 0;
    x.to3 = n > 3 ? to[3] : 0;
    setFromValues(slot, from, n);
}

void TweenManager::setFromValues(uint32_t slot, const float* from, int n) {
    Hot& h = hotAt(slot);
    for (int i = 0; i < 3 && i < n; ++i) h.from[i] = from[i];
    if (n > 3) extraAt(slot).from3 = from[3];
    h.flags = uint16_t((h.flags | kFromSet) & ~kHasGetter);
}

TweenHot* TweenManager::hotOf(uint32_t slot, uint32_t gen) {
    if (slot >= slots_.size()) return nullptr;
    Slot& sl = slots_[slot];
    if (!sl.live || sl.gen != gen) return nullptr;
    return &hot_[sl.index];
}

void TweenManager::link(uint32_t slot, const void* key) {
    Slot& sl = slots_[slot];
    sl.key = key;
    sl.prevByKey = kNoTween;
    sl.nextByKey = kNoTween;
    auto [it, inserted] = byKey_.try_emplace(key, slot);
    if (!inserted) {
        slots_[it->second].prevByKey = slot;
        sl.nextByKey = it->second;
        it->second = slot;
    }
}

void TweenManager::unlink(uint32_t slot) {
    Slot& sl = slots_[slot];
    if (!sl.key) return;
    if (sl.prevByKey != kNoTween) {
        slots_[sl.prevByKey].nextByKey = sl.nextByKey;
    } else if (sl.nextByKey != kNoTween) {
        byKey_[sl.key] = sl.nextByKey;
    } else {
        byKey_.erase(sl.key);
    }
    if (sl.nextByKey != kNoTween) slots_[sl.nextByKey].prevByKey = sl.prevByKey;
    sl.key = nullptr;
    sl.prevByKey = sl.nextByKey = kNoTween;
}

void TweenManager::markDead(uint32_t slot) {
    Slot& sl = slots_[slot];
    if (!sl.live) return;
    sl.live = false;
    ++sl.gen;
    unlink(slot);
    hot_[sl.index].flags |= kDead;
    --live_;
    ++dead_;
    if (sl.seq)
        for (auto& it : sl.seq->items)
            if (it.child != kNoTween && slots_[it.child].live && slots_[it.child].gen == it.childGen) markDead(it.child);
}

void TweenManager::compact() {
    if (!dead_) return;
    // Released callbacks are destroyed only once the arrays are consistent again: their
    // captures may reach back into the manager.
    std::vector<Slot> trash;
    std::vector<std::weak_ptr<void>> lives;
    size_t w = 0;
    for (size_t r = 0; r < hot_.size(); ++r) {
        if (hot_[r].flags & kDead) {
            uint32_t s = hot_[r].slot;
            uint32_t gen = slots_[s].gen;
            trash.push_back(std::move(slots_[s]));
            slots_[s] = Slot();
            slots_[s].gen = gen;
            freeSlots_.push_back(s);
            lives.push_back(std::move(life_[r]));
            continue;
        }
        if (w != r) {
            hot_[w] = hot_[r];
            life_[w] = std::move(life_[r]);
            extra_[w] = extra_[r];
        }
        slots_[hot_[w].slot].index = uint32_t(w);
        ++w;
    }
    hot_.resize(w);
    life_.resize(w);
    extra_.resize(w);
    dead_ = 0;
}

void TweenManager::fire(std::function<void()> Slot::*which, uint32_t slot) {
    std::function<void()> fn = std::move(slots_[slot].*which);
    if (!fn) return;
    fn();
    auto& f = slots_[slot].*which;
    if (!f) f = std::move(fn);  // kept for the next call unless replaced meanwhile
}

void TweenManager::fireSteps(uint32_t slot, int32_t done) {
    Slot& sl = slots_[slot];
    int32_t steps = done - sl.loopsDone;
    sl.loopsDone = done;
    for (int32_t i = 0; i < steps && slots_[slot].live; ++i) fire(&Slot::onStep, slot);
}

// ---- killing ------------------------------------------------------------------------------

void TweenManager::kill(uint32_t slot, bool complete) {
    if (!slots_[slot].live) return;
    if (!complete || !targetAlive(slots_[slot].index)) {
        markDead(slot);
        return;
    }
    if (!(hotAt(slot).flags & kStarted)) begin(slot);
    if (!slots_[slot].live) return;
    Hot& h = hotAt(slot);
    if (h.kind == TweenKind::Sequence) {
        double full = fullDuration(slot);
        if (std::isinf(full)) {
            double d = slots_[slot].seq->duration;
            double pos = std::max(0.0, slots_[slot].seq->pos);
            full = d > 0 ? double(loopOf(pos, d) + 1) * d : 0;
        }
        seqMoveTo(slot, full, false);
    } else {
        applyAt(slot, slots_[slot].duration * effectiveLoops(h), effectiveLoops(h));
    }
    if (!slots_[slot].live) return;
    markDead(slot);
    fire(&Slot::onComplete, slot);
}

int TweenManager::killByKey(const void* key, bool complete) {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return 0;
    std::vector<std::pair<uint32_t, uint32_t>> victims;
    for (uint32_t s = it->second; s != kNoTween; s = slots_[s].nextByKey) victims.emplace_back(s, slots_[s].gen);
    int n = 0;
    for (auto [s, gen] : victims)
        if (slots_[s].live && slots_[s].gen == gen) {
            kill(s, complete);
            ++n;
        }
    return n;
}

int TweenManager::tweensOf(const void* key) const {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return 0;
    int n = 0;
    for (uint32_t s = it->second; s != kNoTween; s = slots_[s].nextByKey) ++n;
    return n;
}

void TweenManager::killAll(bool complete) {
    std::vector<std::pair<uint32_t, uint32_t>> victims;
    for (auto& h : hot_)
        if (!(h.flags & (kDead | kNested))) victims.emplace_back(h.slot, slots_[h.slot].gen);
    for (auto [s, gen] : victims)
        if (slots_[s].live && slots_[s].gen == gen) kill(s, complete);
}

// ---- evaluation ---------------------------------------------------------------------------

inline bool TweenManager::targetAlive(size_t i) const {
    const Hot& h = hot_[i];
    switch (h.targetKind) {
    case TargetKind::None: return true;
    case TargetKind::Object: return !life_[i].expired() && !static_cast<const GameObject*>(h.target)->isDestroyed();
    case TargetKind::Component: return !life_[i].expired() && !static_cast<const Component*>(h.target)->isDestroyed();
    case TargetKind::Other: return !life_[i].expired();
    }
    return false;
}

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
        for (int i = 0; i < 3; ++i) h.to[i] = h.from[i] + float(std::remainder(double(x.x.exact[i]) - h.from[i], 360.0));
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
            n = exactEnd && e == 1 ? count : std::clamp<int64_t>(int64_t(std::floor(double(e) * double(count))), 0, count);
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

// ---- sequences ----------------------------------------------------------------------------

Sequence TweenManager::sequence() {
    Tween t = create(TweenKind::Sequence, 0, nullptr, TargetKind::None, {});
    slots_[t.slot_].seq = std::make_unique<SeqData>();
    hotAt(t.slot_).ease = Ease::Linear;
    return Sequence(weak_from_this(), t.slot_, t.gen_);
}

void TweenManager::advanceSequence(uint32_t slot, double e) {
    const double full = fullDuration(slot);
    const double d = slots_[slot].seq->duration;
    const double pos = std::min(e, full);
    seqMoveTo(slot, pos, true);
    if (!slots_[slot].live) return;
    const Hot& h = hotAt(slot);
    int32_t done = d > 0 ? int32_t(std::min<double>(std::floor(pos / d), INT32_MAX)) : effectiveLoops(h);
    if (h.loops > 0) done = std::min(done, h.loops);
    const bool step = h.flags & kHasStep, upd = h.flags & kHasUpdate;
    if (upd) fire(&Slot::onUpdate, slot);
    if (step && slots_[slot].live) fireSteps(slot, done);
    else slots_[slot].loopsDone = done;
    if (pos >= full && slots_[slot].live) {
        markDead(slot);
        fire(&Slot::onComplete, slot);
    }
}

void TweenManager::seqMoveTo(uint32_t slot, double b, bool callbacks) {
    SeqData* sd = slots_[slot].seq.get();
    const Hot& h = hotAt(slot);
    const double d = sd->duration;
    const bool restart = h.loopType == LoopType::Restart;
    const double a = sd->pos;
    if (d <= 0) {
        if (a < 0) seqWindow(slot, -1, 0, callbacks);
        sd->pos = 0;
        return;
    }
    if (b == a) return;
    sd->pos = b;  // set first: a callback may kill or re-drive the sequence
    if (b > a) {
        int64_t ka = loopOf(a, d), kb = loopOf(b, d);
        double from = a;
        if (kb - ka > kMaxLoopsPerMove) {  // a huge jump: only the last loops are played out
            ka = kb - kMaxLoopsPerMove;
            from = double(ka) * d;
            if (restart) seqRewind(slot);
        }
        for (int64_t k = ka; k <= kb; ++k) {
            double base = double(k) * d;
            double la = k == ka ? (from < 0 ? -1 : from - base) : (restart ? -1 : 0);
            double lb = k == kb ? b - base : d;
            if (k > ka && restart) seqRewind(slot);
            if (!slots_[slot].live) return;
            if (restart || !(k & 1))
                seqWindow(slot, la, lb, callbacks);
            else
                seqWindow(slot, d - std::max(la, 0.0), d - lb, callbacks);
            if (!slots_[slot].live) return;
        }
    } else {
        // Driven backwards (a parent's yoyo or rewind).
        int64_t ka = loopOf(a, d), kb = loopOf(b, d);
        if (ka - kb > kMaxLoopsPerMove) ka = kb + kMaxLoopsPerMove;
        for (int64_t k = ka; k >= kb; --k) {
            double base = double(k) * d;
            double la = k == ka ? std::min(a - base, d) : d;
            double lb = k == kb ? std::max(b - base, 0.0) : 0;
            if (k < ka && restart) seqWindow(slot, -1, d, false);  // back into the end of the previous loop
            if (!slots_[slot].live) return;
            if (restart || !(k & 1))
                seqWindow(slot, la, lb, callbacks);
            else
                seqWindow(slot, d - la, d - lb, callbacks);
            if (!slots_[slot].live) return;
        }
    }
}

void TweenManager::seqRewind(uint32_t slot) {
    SeqData* sd = slots_[slot].seq.get();
    for (size_t i = sd->items.size(); i-- > 0;) {
        const SeqItem& it = sd->items[i];
        if (it.child == kNoTween) continue;
        uint32_t child = it.child, gen = it.childGen;
        Hot* ch = hotOf(child, gen);
        if (!ch || !(ch->flags & kStarted)) continue;
        seqChildAt(child, gen, 0, false);
        if (!slots_[slot].live) return;
    }
}

void TweenManager::seqWindow(uint32_t slot, double a, double b, bool callbacks) {
    SeqData* sd = slots_[slot].seq.get();
    const size_t n = sd->items.size();  // items added by a callback now wait for the next pass
    if (b > a) {
        for (size_t i = 0; i < n && i < sd->items.size(); ++i) {
            const SeqItem& it = sd->items[i];
            const double s = it.start, e = it.end;
            if (it.child == kNoTween) {
                if (callbacks && s > a && s <= b && it.callback) {
                    auto fn = it.callback;  // the item list may grow while it runs
                    fn();
                }
            } else if (b >= s && a < e) {
                uint32_t child = it.child, gen = it.childGen;
                seqChildAt(child, gen, std::clamp(b - s, 0.0, e - s), callbacks);
                if (callbacks && b >= e && slots_[child].live && slots_[child].gen == gen) fire(&Slot::onComplete, child);
            }
            if (!slots_[slot].live) return;
        }
    } else if (b < a) {
        for (size_t i = std::min(n, sd->items.size()); i-- > 0;) {
            const SeqItem& it = sd->items[i];
            const double s = it.start, e = it.end;
            if (it.child == kNoTween) {
                if (callbacks && s < a && s >= b && it.callback) {
                    auto fn = it.callback;
                    fn();
                }
            } else if (a > s && b <= e) {
                seqChildAt(it.child, it.childGen, std::clamp(b - s, 0.0, e - s), callbacks);
            }
            if (!slots_[slot].live) return;
        }
    }
}

void TweenManager::seqChildAt(uint32_t child, uint32_t gen, double local, bool callbacks) {
    Hot* h = hotOf(child, gen);
    if (!h) return;
    if (!targetAlive(slots_[child].index)) {
        markDead(child);
        return;
    }
    if (!(h->flags & kStarted)) {
        begin(child);
        h = hotOf(child, gen);
        if (!h) return;
    }
    if (h->kind == TweenKind::Sequence)
        seqMoveTo(child, local, callbacks);
    else
        applyAt(child, local, effectiveLoops(*h));
    h = hotOf(child, gen);
    if (h && (h->flags & kHasUpdate) && callbacks) fire(&Slot::onUpdate, child);
}

// ---- transform tweens ---------------------------------------------------------------------

namespace {
void put3(float* o, const Vec3& v) { o[0] = v.x, o[1] = v.y, o[2] = v.z; }
}  // namespace

Tween TweenManager::move(GameObject& obj, const Vec3& to, double duration) {
    Tween t = create(TweenKind::WorldPosition, duration, &obj, TargetKind::Object, obj.weak());
    put3(hotAt(t.slot_).to, to);
    hotAt(t.slot_).dims = 3;
    return t;
}

Tween TweenManager::moveLocal(GameObject& obj, const Vec3& to, double duration) {
    Tween t = create(TweenKind::LocalPosition, duration, &obj, TargetKind::Object, obj.weak());
    put3(hotAt(t.slot_).to, to);
    hotAt(t.slot_).dims = 3;
    return t;
}

Tween TweenManager::moveLocalX(GameObject& obj, float to, double duration) {
    Tween t = create(TweenKind::LocalX, duration, &obj, TargetKind::Object, obj.weak());
    hotAt(t.slot_).to[0] = to;
    return t;
}

Tween TweenManager::moveLocalY(GameObject& obj, float to, double duration) {
    Tween t = create(TweenKind::LocalY, duration, &obj, TargetKind::Object, obj.weak());
    hotAt(t.slot_).to[0] = to;
    return t;
}

Tween TweenManager::moveLocalZ(GameObject& obj, float to, double duration) {
    Tween t = create(TweenKind::LocalZ, duration, &obj, TargetKind::Object, obj.weak());
    hotAt(t.slot_).to[0] = to;
    return t;
}

Tween TweenManager::rotate(GameObject& obj, const Vec3& eulerTo, double duration, bool shortest) {
    Tween t = create(TweenKind::LocalEuler, duration, &obj, TargetKind::Object, obj.weak());
    Hot& h = hotAt(t.slot_);
    put3(h.to, eulerTo);
    put3(extraAt(t.slot_).x.exact, eulerTo);
    h.dims = 3;
    if (shortest) h.flags |= kShortest;
    return t;
}

Tween TweenManager::scale(GameObject& obj, const Vec3& to, double duration) {
    Tween t = create(TweenKind::LocalScale, duration, &obj, TargetKind::Object, obj.weak());
    put3(hotAt(t.slot_).to, to);
    hotAt(t.slot_).dims = 3;
    return t;
}

Tween TweenManager::jump(GameObject& obj, const Vec3& to, float power, int jumps, double duration, bool local) {
    Tween t = create(local ? TweenKind::JumpLocal : TweenKind::JumpWorld, duration, &obj, TargetKind::Object, obj.weak());
    Hot& h = hotAt(t.slot_);
    put3(h.to, to);
    h.dims = 3;
    Extra& x = extraAt(t.slot_);
    x.x.jump.power = power;
    x.x.jump.count = jumps < 1 ? 1 : jumps;
    return t;
}

}  // namespace engine
