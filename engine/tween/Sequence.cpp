#include "engine/tween/Sequence.h"

#include <algorithm>

#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"

namespace engine {

using namespace detail;

bool Sequence::add(double at, Tween t, bool isJoin) {
    std::shared_ptr<TweenManager> m;
    TweenHot* self = hot(m);
    if (!self || self->kind != TweenKind::Sequence) return false;
    // Slot numbers mean something only within one manager, so both tweens must belong to the same
    // one.
    if (t.mgr_.lock() != m) return false;
    TweenHot* ch = m->hotOf(t.slot_, t.gen_);
    if (!ch || t.slot_ == slot_ || (ch->flags & kNested)) {
        Log::warning("tween: only a free tween can join a sequence");
        return false;
    }
    // Climbs from this sequence to its outermost parent. If A holds B, then B.append(A) finds A on
    // the way and is refused.
    for (uint32_t p = slot_; p != kNoTween; p = m->slots_[p].parent)
        if (p == t.slot_) return false;  // would contain itself
    SeqData& sd = *m->slots_[slot_].seq;
    // Every successful add sets this point, so a join after insert(3, t) also starts at 3.
    if (isJoin) at = sd.lastAppend;
    ch->flags |= kNested;
    m->unlink(t.slot_);  // nested tweens belong to their sequence, not to kill-by-target
    auto& cs = m->slots_[t.slot_];
    cs.parent = slot_;
    const double one = cs.seq ? cs.seq->duration : cs.duration;
    const double len = one * (ch->loops <= 0 ? 1 : ch->loops);  // infinite counts as one
    SeqItem item;
    // The delay becomes part of the position: at 2 with delay 0.5, length 1 and 3 loops gives a
    // window from 2.5 to 5.5. The window is computed once, so a nested sequence should be filled
    // before it is added.
    item.start = at + cs.delay;
    item.end = item.start + len;
    item.child = t.slot_;
    item.childGen = t.gen_;
    // upper_bound places an item after those with an equal start, so ties play in the order they
    // were added.
    auto pos = std::upper_bound(sd.items.begin(), sd.items.end(), item.start,
                                [](double s, const SeqItem& it) { return s < it.start; });
    sd.items.insert(pos, std::move(item));
    sd.lastAppend = at;
    sd.duration = std::max(sd.duration, at + cs.delay + len);
    m->hotOf(slot_, gen_)->duration = float(sd.duration);
    return true;
}

void Sequence::addCallback(double at, std::function<void()> fn) {
    std::shared_ptr<TweenManager> m;
    TweenHot* self = hot(m);
    if (!self || self->kind != TweenKind::Sequence) return;
    SeqData& sd = *m->slots_[slot_].seq;
    SeqItem item;
    item.start = item.end = at;
    item.callback = std::move(fn);
    auto pos = std::upper_bound(sd.items.begin(), sd.items.end(), at,
                                [](double s, const SeqItem& it) { return s < it.start; });
    sd.items.insert(pos, std::move(item));
    sd.duration = std::max(sd.duration, at);
    self->duration = float(sd.duration);
}

Sequence& Sequence::append(Tween t) {
    std::shared_ptr<TweenManager> m;
    if (hot(m)) add(m->slots_[slot_].seq->duration, std::move(t), false);
    return *this;
}

Sequence& Sequence::join(Tween t) {
    add(0, std::move(t), true);
    return *this;
}

Sequence& Sequence::insert(double at, Tween t) {
    add(std::max(0.0, at), std::move(t), false);
    return *this;
}

Sequence& Sequence::appendInterval(double seconds) {
    std::shared_ptr<TweenManager> m;
    TweenHot* self = hot(m);
    if (!self || self->kind != TweenKind::Sequence || seconds <= 0) return *this;
    SeqData& sd = *m->slots_[slot_].seq;
    // A gap needs no item; the longer duration moves the next append.
    sd.duration += seconds;
    self->duration = float(sd.duration);
    return *this;
}

Sequence& Sequence::appendCallback(std::function<void()> fn) {
    std::shared_ptr<TweenManager> m;
    if (hot(m)) addCallback(m->slots_[slot_].seq->duration, std::move(fn));
    return *this;
}

Sequence& Sequence::insertCallback(double at, std::function<void()> fn) {
    addCallback(std::max(0.0, at), std::move(fn));
    return *this;
}

void Sequence::setLife(void* canonicalTarget, TargetKind kind, std::weak_ptr<void> life) {
    std::shared_ptr<TweenManager> m;
    TweenHot* self = hot(m);
    if (!self || self->kind != TweenKind::Sequence) return;
    // Must come before the key changes, because unlink finds the list through the old key.
    m->unlink(slot_);
    self->target = canonicalTarget;
    self->targetKind = canonicalTarget ? kind : TargetKind::None;
    m->life_[m->slots_[slot_].index] = canonicalTarget ? std::move(life) : std::weak_ptr<void>();
    // A nested sequence stays out of the target lists, since it dies with its parent.
    if (canonicalTarget && !(self->flags & kNested)) m->link(slot_, canonicalTarget);
}

}  // namespace engine
