#include "engine/tween/TweenManager.h"

#include <algorithm>
#include <climits>
#include <cmath>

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

}  // namespace

TweenManager& TweenManager::of(Engine& e) {
    return *PerEngine<TweenManager>::get(e, TickPhase::Tweens,
                                         [](TweenManager& m, Engine& eng, double) { m.update(eng.time()); });
}

TweenManager& TweenManager::current() { return of(Engine::current()); }

TweenManager::TweenManager(Engine& e) : engine_(&e), now_(e.time()) {}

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
    Slot& sl = slots_[s];
    sl.live = true;
    sl.index = uint32_t(hot_.size());
    sl.parent = kNoTween;
    sl.delay = 0;
    Hot& h = hot_.emplace_back();
    h.startAt = engine_->time();
    h.duration = duration > 0 ? duration : 0;
    h.slot = s;
    h.kind = kind;
    h.target = target;
    h.targetKind = target ? tk : TargetKind::None;
    if (target) h.life = std::move(life);
    ++live_;
    if (target) link(s, target);
    return handleOf(s);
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
    size_t w = 0;
    for (size_t r = 0; r < hot_.size(); ++r) {
        if (hot_[r].flags & kDead) {
            uint32_t s = hot_[r].slot;
            uint32_t gen = slots_[s].gen;
            trash.push_back(std::move(slots_[s]));
            slots_[s] = Slot();
            slots_[s].gen = gen;
            freeSlots_.push_back(s);
            continue;
        }
        if (w != r) hot_[w] = std::move(hot_[r]);
        slots_[hot_[w].slot].index = uint32_t(w);
        ++w;
    }
    hot_.resize(w);
    dead_ = 0;
}

void TweenManager::fire(std::function<void()> Slot::*which, uint32_t slot) {
    std::function<void()> fn = std::move(slots_[slot].*which);
    if (!fn) return;
    fn();
    auto& f = slots_[slot].*which;
    if (!f) f = std::move(fn);  // kept for the next call unless replaced meanwhile
}

// ---- killing ------------------------------------------------------------------------------

void TweenManager::kill(uint32_t slot, bool complete) {
    if (!slots_[slot].live) return;
    if (!complete) {
        markDead(slot);
        return;
    }
    {
        Hot& h = hotAt(slot);
        if (!targetAlive(h)) {
            markDead(slot);
            return;
        }
        if (!(h.flags & kStarted)) begin(slot);
    }
    if (!slots_[slot].live) return;
    Hot& h = hotAt(slot);
    if (h.kind == TweenKind::Sequence) {
        double full = fullDuration(h);
        if (std::isinf(full)) {
            double d = h.duration;
            double pos = std::max(0.0, slots_[slot].seq->pos);
            full = d > 0 ? double(loopOf(pos, d) + 1) * d : 0;
        }
        seqMoveTo(slot, full, false);
    } else {
        applyAt(slot, h.duration * effectiveLoops(h), effectiveLoops(h));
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

bool TweenManager::targetAlive(const Hot& h) const {
    switch (h.targetKind) {
    case TargetKind::None: return true;
    case TargetKind::Object: return !h.life.expired() && !static_cast<const GameObject*>(h.target)->isDestroyed();
    case TargetKind::Component: return !h.life.expired() && !static_cast<const Component*>(h.target)->isDestroyed();
    case TargetKind::Other: return !h.life.expired();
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
        std::copy(v, v + 4, h2.from);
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
    if (h.kind == TweenKind::LocalEuler && (h.flags & kShortest))
        for (int i = 0; i < 3; ++i) h.to[i] = h.from[i] + float(std::remainder(double(h.x.exact[i]) - h.from[i], 360.0));
}

// Writes the value at eased time `e` (`raw`: the uneased time, for jumps and text).
inline void TweenManager::write(Hot& h, float e, float raw, bool exactEnd) {
    switch (h.kind) {
    case TweenKind::LocalPosition: {
        auto* o = static_cast<GameObject*>(h.target);
        o->transform.localPosition = {mix(h.from[0], h.to[0], e), mix(h.from[1], h.to[1], e), mix(h.from[2], h.to[2], e)};
        return;
    }
    case TweenKind::WorldPosition:
        static_cast<GameObject*>(h.target)->setWorldPosition(
            {mix(h.from[0], h.to[0], e), mix(h.from[1], h.to[1], e), mix(h.from[2], h.to[2], e)});
        return;
    case TweenKind::LocalX: static_cast<GameObject*>(h.target)->transform.localPosition.x = mix(h.from[0], h.to[0], e); return;
    case TweenKind::LocalY: static_cast<GameObject*>(h.target)->transform.localPosition.y = mix(h.from[0], h.to[0], e); return;
    case TweenKind::LocalZ: static_cast<GameObject*>(h.target)->transform.localPosition.z = mix(h.from[0], h.to[0], e); return;
    case TweenKind::LocalEuler: {
        auto* o = static_cast<GameObject*>(h.target);
        if (exactEnd && e == 1)
            o->transform.localEulerAngles = {h.x.exact[0], h.x.exact[1], h.x.exact[2]};
        else
            o->transform.localEulerAngles = {mix(h.from[0], h.to[0], e), mix(h.from[1], h.to[1], e), mix(h.from[2], h.to[2], e)};
        return;
    }
    case TweenKind::LocalScale:
        static_cast<GameObject*>(h.target)->transform.localScale = {mix(h.from[0], h.to[0], e), mix(h.from[1], h.to[1], e),
                                                                    mix(h.from[2], h.to[2], e)};
        return;
    case TweenKind::JumpWorld:
    case TweenKind::JumpLocal: {
        Vec3 p{mix(h.from[0], h.to[0], e), mix(h.from[1], h.to[1], e), mix(h.from[2], h.to[2], e)};
        float hops = raw * float(h.x.jump.count);
        float f = hops - std::floor(hops);
        if (exactEnd || hops >= float(h.x.jump.count)) f = 0;
        p.y += h.x.jump.power * 4 * f * (1 - f);
        auto* o = static_cast<GameObject*>(h.target);
        if (h.kind == TweenKind::JumpLocal)
            o->transform.localPosition = p;
        else
            o->setWorldPosition(p);
        return;
    }
    case TweenKind::ValueFast: {
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = mix(h.from[i], h.to[i], e);
        h.x.fast.thunk(h.x.fast.fn, h.target, v);
        return;
    }
    case TweenKind::ValueCall: {
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = mix(h.from[i], h.to[i], e);
        if (auto& set = slots_[h.slot].set) set(h.target, v);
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
        if (n == h.x.shown) return;
        h.x.shown = n;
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
    Hot& h = hotAt(slot);
    const double d = h.duration;
    const bool yoyo = h.loopType == LoopType::Yoyo;
    if (d <= 0 || local >= d * loops) {
        float end = (yoyo && ((loops - 1) & 1)) ? 0.f : 1.f;
        write(h, end, end, true);
        return;
    }
    if (local < 0) local = 0;
    int64_t k = int64_t(local / d);
    float raw = float((local - double(k) * d) / d);
    if (yoyo && (k & 1)) raw = 1 - raw;
    write(h, easeValue(h.ease, raw), raw, false);
}

double TweenManager::fullDuration(const Hot& h) const {
    if (h.duration <= 0) return 0;
    if (h.loops < 0) return INFINITY;
    return h.duration * effectiveLoops(h);
}

void TweenManager::finish(uint32_t slot) {
    {
        Hot& h = hotAt(slot);
        applyAt(slot, fullDuration(h), effectiveLoops(h));
    }
    if (!slots_[slot].live) return;
    Hot& h = hotAt(slot);
    int remaining = effectiveLoops(h) - h.loopsDone;
    h.loopsDone = effectiveLoops(h);
    bool step = h.flags & kHasStep, upd = h.flags & kHasUpdate;
    if (upd) fire(&Slot::onUpdate, slot);
    for (int i = 0; step && i < remaining && slots_[slot].live; ++i) fire(&Slot::onStep, slot);
    if (!slots_[slot].live) return;
    markDead(slot);
    fire(&Slot::onComplete, slot);
}

void TweenManager::update(double now) {
    now_ = now;
    walking_ = true;
    const size_t n = hot_.size();  // tweens created during the walk start next tick
    for (size_t i = 0; i < n; ++i) {
        Hot* h = &hot_[i];
        if (h->flags & (kDead | kNested | kPaused)) continue;
        const double e = now - h->startAt;
        if (e < 0) continue;
        const uint32_t slot = h->slot;
        if (!targetAlive(*h)) {
            markDead(slot);
            continue;
        }
        if (!(h->flags & kStarted)) {
            begin(slot);
            h = &hot_[i];
        }
        if (h->kind == TweenKind::Sequence) {
            advanceSequence(slot, e);
            continue;
        }
        const double d = h->duration;
        if (d <= 0 || (h->loops >= 0 && e >= d * effectiveLoops(*h))) {
            finish(slot);
            continue;
        }
        const double q = e / d;
        const auto k = int64_t(q);
        float raw = float(q - double(k));
        if (h->loopType == LoopType::Yoyo && (k & 1)) raw = 1 - raw;
        write(*h, easeValue(h->ease, raw), raw, false);
        h = &hot_[i];  // a setter may have created tweens
        const int32_t done = int32_t(std::min<int64_t>(k, INT32_MAX));
        if (!(h->flags & (kHasStep | kHasUpdate | kDead))) {
            h->loopsDone = done;
            continue;
        }
        if (h->flags & kDead) continue;
        int steps = done - h->loopsDone;
        h->loopsDone = done;
        bool step = h->flags & kHasStep, upd = h->flags & kHasUpdate;
        if (upd) fire(&Slot::onUpdate, slot);
        for (int s = 0; step && s < steps && slots_[slot].live; ++s) fire(&Slot::onStep, slot);
    }
    walking_ = false;
    compact();
}

// ---- sequences ----------------------------------------------------------------------------

Sequence TweenManager::sequence() {
    Tween t = create(TweenKind::Sequence, 0, nullptr, TargetKind::None, {});
    slots_[t.slot_].seq = std::make_unique<SeqData>();
    Hot& h = hotAt(t.slot_);
    h.ease = Ease::Linear;
    return Sequence(weak_from_this(), t.slot_, t.gen_);
}

void TweenManager::advanceSequence(uint32_t slot, double e) {
    Hot& h = hotAt(slot);
    const double full = fullDuration(h);
    const double d = h.duration;
    const double pos = std::min(e, full);
    seqMoveTo(slot, pos, true);
    if (!slots_[slot].live) return;
    Hot& h2 = hotAt(slot);
    int32_t done = d > 0 ? int32_t(std::min<double>(std::floor(pos / d), INT32_MAX)) : effectiveLoops(h2);
    if (h2.loops > 0) done = std::min(done, h2.loops);
    int steps = done - h2.loopsDone;
    h2.loopsDone = done;
    bool step = h2.flags & kHasStep, upd = h2.flags & kHasUpdate;
    if (upd) fire(&Slot::onUpdate, slot);
    for (int s = 0; step && s < steps && slots_[slot].live; ++s) fire(&Slot::onStep, slot);
    if (pos >= full && slots_[slot].live) {
        markDead(slot);
        fire(&Slot::onComplete, slot);
    }
}

void TweenManager::seqMoveTo(uint32_t slot, double b, bool callbacks) {
    SeqData* sd = slots_[slot].seq.get();
    const Hot& h = hotAt(slot);
    const double d = h.duration;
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
    const size_t n = sd->items.size();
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
            if (i >= sd->items.size()) continue;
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
    if (!targetAlive(*h)) {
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
    put3(h.x.exact, eulerTo);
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
    h.x.jump.power = power;
    h.x.jump.count = jumps < 1 ? 1 : jumps;
    return t;
}

}  // namespace engine
