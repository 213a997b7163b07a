// The tween records: creation, the by-target lists, killing and compaction after the walk.
#include "engine/tween/TweenManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/tween/PerEngine.h"
#include "engine/tween/TweenTime.h"

namespace engine {

using namespace detail;

// The callback ignores the tick's own double argument and passes on the engine's clock reading,
// the same clock create() stamps into startAt.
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
    // For example, 0.1 becomes about 0.1000000015. The test above is written so that NaN, like a
    // negative duration, turns into 0.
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

// Given start values replace a getter, hence the flag swap. valueTo() gets here first, through
// value(), and then reverses the two flags.
void TweenManager::setFromValues(uint32_t slot, const float* from, int n) {
    Hot& h = hotAt(slot);
    for (int i = 0; i < 3 && i < n; ++i) h.from[i] = from[i];
    if (n > 3) extraAt(slot).from3 = from[3];
    h.flags = uint16_t((h.flags | kFromSet) & ~kHasGetter);
}

// Handles go stale through gen: markDead() raises it at once, though the record stays in hot_
// until compact(). The returned pointer holds only until hot_ grows or is compacted.
TweenHot* TweenManager::hotOf(uint32_t slot, uint32_t gen) {
    if (slot >= slots_.size()) return nullptr;
    Slot& sl = slots_[slot];
    if (!sl.live || sl.gen != gen) return nullptr;
    return &hot_[sl.index];
}

// A new slot goes to the head of its list: linking A and then B under one key gives B, A, with
// byKey_ pointing at B.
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
        // The slot was the head, so the map entry moves on to its successor; with no successor the
        // entry is erased, leaving no empty list behind.
        byKey_[sl.key] = sl.nextByKey;
    } else {
        byKey_.erase(sl.key);
    }
    if (sl.nextByKey != kNoTween) slots_[sl.nextByKey].prevByKey = sl.prevByKey;
    sl.key = nullptr;
    sl.prevByKey = sl.nextByKey = kNoTween;
}

// Only flags the record and leaves the arrays in place, so indices held by a walk stay valid until
// compact(). The early return keeps live_ and dead_ from counting a tween twice. Children are
// matched by generation, so a reused slot is not killed by mistake.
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
            if (it.child != kNoTween && slots_[it.child].live && slots_[it.child].gen == it.childGen)
                markDead(it.child);
}

void TweenManager::compact() {
    if (!dead_) return;
    // Released callbacks are destroyed only once the arrays are consistent again: their
    // captures may reach back into the manager.
    std::vector<Slot> trash;
    std::vector<std::weak_ptr<void>> lives;
    size_t w = 0;
    // Survivors slide down in creation order and their slots learn the new index: with A, dead B
    // and C, A stays at 0, C moves to 1 and the arrays shrink to two.
    for (size_t r = 0; r < hot_.size(); ++r) {
        if (hot_[r].flags & kDead) {
            uint32_t s = hot_[r].slot;
            uint32_t gen = slots_[s].gen;
            trash.push_back(std::move(slots_[s]));
            slots_[s] = Slot();
            // The generation outlives the reset; starting again at 0 could let an old handle match
            // the slot's next tween.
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
    // Running the callback from a local lets it replace itself without destroying the function
    // being executed.
    std::function<void()> fn = std::move(slots_[slot].*which);
    if (!fn) return;
    fn();
    auto& f = slots_[slot].*which;
    if (!f) f = std::move(fn);  // kept for the next call unless replaced meanwhile
}

void TweenManager::fireSteps(uint32_t slot, int32_t done) {
    Slot& sl = slots_[slot];
    int32_t steps = done - sl.loopsDone;
    // Stored before the callbacks run, so a nested call does not count the same loops again. With
    // 2 recorded and done at 5, onStep fires three times, or fewer if a callback kills the tween.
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
            // An endless sequence completes at the end of its current loop: with a 2 second loop
            // and a position of 5, loop index 2 gives 3 * 2 = 6. The position of -1 before the
            // first update is clamped to 0.
            double d = slots_[slot].seq->duration;
            double pos = std::max(0.0, slots_[slot].seq->pos);
            full = d > 0 ? double(loopOf(pos, d) + 1) * d : 0;
        }
        seqMoveTo(slot, full, false);
    } else {
        applyAt(slot, slots_[slot].duration * effectiveLoops(h), effectiveLoops(h));
    }
    if (!slots_[slot].live) return;
    // Dead before onComplete runs, so the callback finds the handle stale and cannot kill the
    // tween again. The slot still holds the callback until compact().
    markDead(slot);
    fire(&Slot::onComplete, slot);
}

int TweenManager::killByKey(const void* key, bool complete) {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return 0;
    // The list is copied first because kill() unlinks slots and callbacks may create or kill
    // tweens. The generation check then skips victims that died meanwhile, and they are not
    // counted.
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
    // Nested tweens are left out since markDead() on their sequence takes them along. Tweens
    // created by callbacks during the loop are not in this list and survive.
    std::vector<std::pair<uint32_t, uint32_t>> victims;
    for (auto& h : hot_)
        if (!(h.flags & (kDead | kNested))) victims.emplace_back(h.slot, slots_[h.slot].gen);
    for (auto [s, gen] : victims)
        if (slots_[s].live && slots_[s].gen == gen) kill(s, complete);
}

}  // namespace engine
