// Sequences: children driven by the sequence's position, callbacks fired as it passes them.
#include "engine/tween/TweenManager.h"

#include <algorithm>
#include <cmath>

#include "engine/tween/TweenTime.h"

namespace engine {

using namespace detail;

namespace {

// Caps how many loops one move walks through, so a huge jump in position cannot stall the tick.
constexpr int64_t kMaxLoopsPerMove = 1000;

}  // namespace

Sequence TweenManager::sequence() {
    Tween t = create(TweenKind::Sequence, 0, nullptr, TargetKind::None, {});
    slots_[t.slot_].seq = std::make_unique<SeqData>();
    hotAt(t.slot_).ease = Ease::Linear;
    return Sequence(weak_from_this(), t.slot_, t.gen_);
}

// Plays everything between the stored position and e, capped at the full duration, then reports:
// onUpdate, steps, and finally onComplete. Any of these callbacks may kill the sequence, so the
// live flag is read again after each one.
void TweenManager::advanceSequence(uint32_t slot, double e) {
    const double full = fullDuration(slot);
    const double d = slots_[slot].seq->duration;
    const double pos = std::min(e, full);
    seqMoveTo(slot, pos, true);
    if (!slots_[slot].live) return;
    const Hot& h = hotAt(slot);
    // Capped while still a double, because converting an out-of-range double to int is undefined.
    // With d = 2 and pos = 5, floor(2.5) gives 2 finished loops; a zero-length sequence counts all
    // its loops as done.
    int32_t done = d > 0 ? int32_t(std::min<double>(std::floor(pos / d), INT32_MAX)) : effectiveLoops(h);
    if (h.loops > 0) done = std::min(done, h.loops);
    const bool step = h.flags & kHasStep, upd = h.flags & kHasUpdate;
    if (upd) fire(&Slot::onUpdate, slot);
    if (step && slots_[slot].live)
        fireSteps(slot, done);
    else
        slots_[slot].loopsDone = done;
    if (pos >= full && slots_[slot].live) {
        markDead(slot);
        fire(&Slot::onComplete, slot);
    }
}

// Moves from the stored position to b, both unrolled over all loops, by cutting the way into one
// window per loop. With d = 2, going from 1.5 to 5 under Restart plays 1.5 to 2, then -1 to 2,
// then -1 to 1.
void TweenManager::seqMoveTo(uint32_t slot, double b, bool callbacks) {
    SeqData* sd = slots_[slot].seq.get();
    const Hot& h = hotAt(slot);
    const double d = sd->duration;
    const bool restart = h.loopType == LoopType::Restart;
    const double a = sd->pos;
    if (d <= 0) {
        // A negative position means the start has not been played yet; the window from -1 lets
        // items at 0 run once.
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
            // Windows leave out their starting edge, so a Restart loop begins at -1 to fire
            // callbacks at 0 again. Other loop types begin at 0, since the turn has already played
            // that edge.
            double la = k == ka ? (from < 0 ? -1 : from - base) : (restart ? -1 : 0);
            double lb = k == kb ? b - base : d;
            if (k > ka && restart) seqRewind(slot);
            if (!slots_[slot].live) return;
            // Outside Restart, odd loops run mirrored: a local position x becomes d - x, which
            // turns the forward window into a backward one.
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
            // After the cap above, a can lie beyond the end of loop ka, hence the limit to d.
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

// Puts the started children back to their beginning without callbacks. Going from last to first
// lets the earliest child write last, so its start value stands when several drive the same
// property. Children not yet started are skipped because seqChildAt would begin them.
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

// Plays one stretch inside a single loop. Callbacks fire in (a, b] going forward and in [b, a)
// going backward, so neighbouring windows never fire the same one twice at their shared edge.
void TweenManager::seqWindow(uint32_t slot, double a, double b, bool callbacks) {
    SeqData* sd = slots_[slot].seq.get();
    const size_t n = sd->items.size();  // items added by a callback now wait for the next pass
    if (b > a) {
        for (size_t i = 0; i < n && i < sd->items.size(); ++i) {
            const SeqItem& it = sd->items[i];
            // Copied out because a callback may grow the list and leave the item reference
            // dangling.
            const double s = it.start, e = it.end;
            if (it.child == kNoTween) {
                if (callbacks && s > a && s <= b && it.callback) {
                    auto fn = it.callback;  // the item list may grow while it runs
                    fn();
                }
            } else if (b >= s && a < e) {
                uint32_t child = it.child, gen = it.childGen;
                // A child spanning 1 to 3 gets local 1.5 when b is 2.5, and is held at its end, 2,
                // once b passes 3.
                seqChildAt(child, gen, std::clamp(b - s, 0.0, e - s), callbacks);
                // The child may have been killed and its slot reused while it was driven, so the
                // generation is compared too. It is not marked dead here, since a later loop may
                // drive it again.
                if (callbacks && b >= e && slots_[child].live && slots_[child].gen == gen)
                    fire(&Slot::onComplete, child);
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

// Puts one child at a local time, beginning it the first time it is reached. A lost target ends
// only this child, not the sequence.
void TweenManager::seqChildAt(uint32_t child, uint32_t gen, double local, bool callbacks) {
    Hot* h = hotOf(child, gen);
    if (!h) return;
    if (!targetAlive(slots_[child].index)) {
        markDead(child);
        return;
    }
    if (!(h->flags & kStarted)) {
        begin(child);
        // Looked up again because begin may end the child or move its record; the same holds after
        // applying the value.
        h = hotOf(child, gen);
        if (!h) return;
    }
    // A nested sequence splits its local time into its own loops and windows.
    if (h->kind == TweenKind::Sequence)
        seqMoveTo(child, local, callbacks);
    else
        applyAt(child, local, effectiveLoops(*h));
    h = hotOf(child, gen);
    if (h && (h->flags & kHasUpdate) && callbacks) fire(&Slot::onUpdate, child);
}

}  // namespace engine
