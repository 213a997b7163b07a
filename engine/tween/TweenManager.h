#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenRecord.h"

namespace engine {

class Engine;

namespace detail {

template <class V>
struct TweenValue;
template <>
struct TweenValue<float> {
    static constexpr uint8_t dims = 1;
    static void put(const float& v, float* o) { o[0] = v; }
    static float get(const float* o) { return o[0]; }
};
template <>
struct TweenValue<Vec2> {
    static constexpr uint8_t dims = 2;
    static void put(const Vec2& v, float* o) { o[0] = v.x, o[1] = v.y; }
    static Vec2 get(const float* o) { return {o[0], o[1]}; }
};
template <>
struct TweenValue<Vec3> {
    static constexpr uint8_t dims = 3;
    static void put(const Vec3& v, float* o) { o[0] = v.x, o[1] = v.y, o[2] = v.z; }
    static Vec3 get(const float* o) { return {o[0], o[1], o[2]}; }
};
template <>
struct TweenValue<Color> {
    static constexpr uint8_t dims = 4;
    static void put(const Color& v, float* o) { o[0] = v.r, o[1] = v.g, o[2] = v.b, o[3] = v.a; }
    static Color get(const float* o) { return {o[0], o[1], o[2], o[3]}; }
};

// Targets are stored as their canonical pointer: GameObject*, Component* or T*.
template <class T>
constexpr TargetKind targetKindOf() {
    if constexpr (std::is_base_of_v<GameObject, T>)
        return TargetKind::Object;
    else if constexpr (std::is_base_of_v<Component, T>)
        return TargetKind::Component;
    else
        return TargetKind::Other;
}
template <class T>
void* canonical(T* p) {
    if constexpr (std::is_base_of_v<GameObject, T>)
        return static_cast<void*>(static_cast<GameObject*>(const_cast<std::remove_const_t<T>*>(p)));
    else if constexpr (std::is_base_of_v<Component, T>)
        return static_cast<void*>(static_cast<Component*>(const_cast<std::remove_const_t<T>*>(p)));
    else
        return static_cast<void*>(const_cast<std::remove_const_t<T>*>(p));
}
template <class T>
T* fromCanonical(void* p) {
    if constexpr (std::is_base_of_v<GameObject, T>)
        return static_cast<T*>(static_cast<GameObject*>(p));
    else if constexpr (std::is_base_of_v<Component, T>)
        return static_cast<T*>(static_cast<Component*>(p));
    else
        return static_cast<T*>(p);
}
template <class T>
std::weak_ptr<T> weakOf(T* p) {
    if (!p) return {};
    if constexpr (std::is_base_of_v<Component, T>)
        return std::static_pointer_cast<T>(static_cast<Component*>(p)->shared_from_this());
    else
        return std::static_pointer_cast<T>(p->shared_from_this());
}

template <class T, class V>
void fastThunk(void (*fn)(), void* target, const float* v) {
    reinterpret_cast<void (*)(T&, V)>(fn)(*fromCanonical<T>(target), TweenValue<V>::get(v));
}

}  // namespace detail

// Runs the tweens of one engine, advanced once per tick at the Tweens phase.
// Tweens are records in one contiguous array walked in creation order; a tween created or
// killed during the walk takes effect after it (a new tween first moves on the next tick).
// A tween whose target has been destroyed stops without completing.
// Records and killing: TweenManager.cpp; the walk and the write switch: TweenEvaluation.cpp;
// sequences: TweenSequences.cpp; transform tweens: TweenFactories.cpp.
class TweenManager : public std::enable_shared_from_this<TweenManager> {
public:
    // The manager of `e`, created on first use and destroyed with the engine.
    static TweenManager& of(Engine& e);
    static TweenManager& current();

    explicit TweenManager(Engine& e);
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // ---- transform tweens: the start value is read from the object when the tween starts
    Tween move(GameObject& obj, const Vec3& to, double duration);  // world position
    Tween moveLocal(GameObject& obj, const Vec3& to, double duration);
    Tween moveLocalX(GameObject& obj, float to, double duration);
    Tween moveLocalY(GameObject& obj, float to, double duration);
    Tween moveLocalZ(GameObject& obj, float to, double duration);
    // Local Euler angles; `shortest` turns each axis the short way round (at most 180 degrees).
    Tween rotate(GameObject& obj, const Vec3& eulerTo, double duration, bool shortest = true);
    Tween scale(GameObject& obj, const Vec3& to, double duration);
    Tween scale(GameObject& obj, float uniform, double duration) {
        return scale(obj, Vec3{uniform, uniform, uniform}, duration);
    }
    // Moves to `to` while hopping `jumps` times `power` units high (world or local position).
    Tween jump(GameObject& obj, const Vec3& to, float power, int jumps, double duration, bool local = false);

    // ---- value tweens (fade, fill, colour, ...) on a weakly held target
    // `set` is called as set(T&, V); a plain function or captureless lambda avoids std::function.
    template <class T, class V, class Set>
    Tween value(const std::weak_ptr<T>& target, V from, V to, double duration, Set&& set);
    template <class T, class V, class Set>
    Tween value(T* target, V from, V to, double duration, Set&& set) {
        return value(detail::weakOf(target), from, to, duration, std::forward<Set>(set));
    }
    // From the value `get(const T&)` returns when the tween starts.
    template <class T, class V, class Get, class Set>
    Tween valueTo(const std::weak_ptr<T>& target, Get&& get, Set&& set, V to, double duration);
    template <class T, class V, class Get, class Set>
    Tween valueTo(T* target, Get&& get, Set&& set, V to, double duration) {
        return valueTo(detail::weakOf(target), std::forward<Get>(get), std::forward<Set>(set), to, duration);
    }
    // Without a target: killed only by its handle.
    template <class V>
    Tween value(V from, V to, double duration, std::function<void(V)> set);
    // A number from `from` to `to` written through `set`.
    Tween countUp(float from, float to, double duration, std::function<void(float)> set) {
        return value<float>(from, to, duration, std::move(set));
    }
    // A whole number from `from` to `to` written as text through set(T&, const std::string&),
    // only when the shown number changes.
    template <class T, class Set>
    Tween countUpText(const std::weak_ptr<T>& target, int64_t from, int64_t to, double duration, Set&& set);
    template <class T, class Set>
    Tween countUpText(T* target, int64_t from, int64_t to, double duration, Set&& set) {
        return countUpText(detail::weakOf(target), from, to, duration, std::forward<Set>(set));
    }
    // `text` written one character (UTF-8 code point) at a time through set(T&, const std::string&).
    template <class T, class Set>
    Tween typewriter(const std::weak_ptr<T>& target, std::string text, double duration, Set&& set);
    template <class T, class Set>
    Tween typewriter(T* target, std::string text, double duration, Set&& set) {
        return typewriter(detail::weakOf(target), std::move(text), duration, std::forward<Set>(set));
    }

    Sequence sequence();

    // ---- killing
    // Kills every top-level tween whose target is `target` (tweens inside sequences are left to
    // their sequence); returns how many. With `complete` they jump to their end first.
    template <class T>
    int killTweensOf(const T* target, bool complete = false) {
        return target ? killByKey(detail::canonical(target), complete) : 0;
    }
    int tweensOf(const void* canonicalTarget) const;
    template <class T>
    int tweensOf(const T* target) const {
        return target ? tweensOf(static_cast<const void*>(detail::canonical(target))) : 0;
    }
    void killAll(bool complete = false);

    // Live tweens, nested ones included.
    size_t activeCount() const { return live_; }
    // Advances every tween to clock time `now` (the engine calls it once per tick).
    void update(double now);

private:
    friend class Tween;
    friend class Sequence;
    using Hot = detail::TweenHot;
    using Slot = detail::TweenSlot;
    using Extra = detail::TweenExtra;

    Tween create(detail::TweenKind kind, double duration, void* target, detail::TargetKind tk,
                 std::weak_ptr<void> life);
    Tween handleOf(uint32_t slot) { return Tween(weak_from_this(), slot, slots_[slot].gen); }
    Hot* hotOf(uint32_t slot, uint32_t gen);
    Hot& hotAt(uint32_t slot) { return hot_[slots_[slot].index]; }
    Extra& extraAt(uint32_t slot) { return extra_[slots_[slot].index]; }
    // Start and end values of up to four components.
    void setValues(uint32_t slot, const float* from, const float* to, int n);
    void setFromValues(uint32_t slot, const float* from, int n);
    int killByKey(const void* key, bool complete);
    void link(uint32_t slot, const void* key);
    void unlink(uint32_t slot);
    void markDead(uint32_t slot);
    void kill(uint32_t slot, bool complete);
    void compact();

    bool targetAlive(size_t index) const;
    void begin(uint32_t slot);
    void step(size_t index, double elapsed);               // everything but the plain transform and value tweens
    void applyAt(uint32_t slot, double local, int loops);  // a non-sequence tween at local time (loops unrolled)
    void write(size_t index, float eased, float raw, bool exactEnd);
    void finish(uint32_t slot);  // top-level tween reached its end
    void fire(std::function<void()> Slot::*which, uint32_t slot);
    void fireSteps(uint32_t slot, int32_t done);

    double fullDuration(uint32_t slot) const;
    void advanceSequence(uint32_t slot, double elapsed);
    void seqMoveTo(uint32_t slot, double pos, bool callbacks);
    void seqWindow(uint32_t slot, double a, double b, bool callbacks);
    void seqRewind(uint32_t slot);
    void seqChildAt(uint32_t child, uint32_t gen, double local, bool callbacks);

    Engine* engine_;
    // Parallel arrays indexed like hot_, in creation order.
    std::vector<Hot> hot_;
    std::vector<std::weak_ptr<void>> life_;  // the targets' lifetimes
    std::vector<Extra> extra_;
    std::deque<Slot> slots_;  // stable addresses: callbacks stored here may create tweens
    std::vector<uint32_t> freeSlots_;
    std::unordered_map<const void*, uint32_t> byKey_;  // target -> first slot of its list
    size_t live_ = 0;
    size_t dead_ = 0;  // dead records still in the arrays
};

// Read before every write; inline so the walk pays no call for it.
inline bool TweenManager::targetAlive(size_t i) const {
    const Hot& h = hot_[i];
    switch (h.targetKind) {
    case detail::TargetKind::None: return true;
    case detail::TargetKind::Object:
        return !life_[i].expired() && !static_cast<const GameObject*>(h.target)->isDestroyed();
    case detail::TargetKind::Component:
        return !life_[i].expired() && !static_cast<const Component*>(h.target)->isDestroyed();
    case detail::TargetKind::Other: return !life_[i].expired();
    }
    return false;
}

// The tween manager of the current engine.
inline TweenManager& tweens() { return TweenManager::current(); }

// ---- templates ---------------------------------------------------------------------------

template <class T, class V, class Set>
Tween TweenManager::value(const std::weak_ptr<T>& target, V from, V to, double duration, Set&& set) {
    using VT = detail::TweenValue<V>;
    T* raw = target.lock().get();
    constexpr bool fast = std::is_convertible_v<Set, void (*)(T&, V)>;
    Tween t = create(fast ? detail::TweenKind::ValueFast : detail::TweenKind::ValueCall, duration,
                     detail::canonical(raw), detail::targetKindOf<T>(), std::weak_ptr<void>(target));
    float f[4] = {0, 0, 0, 0}, e[4] = {0, 0, 0, 0};
    VT::put(from, f);
    VT::put(to, e);
    setValues(t.slot_, f, e, VT::dims);
    if constexpr (fast) {
        auto fp = static_cast<void (*)(T&, V)>(set);
        Extra& x = extraAt(t.slot_);
        x.x.fast.fn = reinterpret_cast<void (*)()>(fp);
        x.x.fast.thunk = &detail::fastThunk<T, V>;
    } else {
        slots_[t.slot_].set = [s = std::forward<Set>(set)](void* p, const float* v) mutable {
            s(*detail::fromCanonical<T>(p), VT::get(v));
        };
    }
    return t;
}

template <class T, class V, class Get, class Set>
Tween TweenManager::valueTo(const std::weak_ptr<T>& target, Get&& get, Set&& set, V to, double duration) {
    using VT = detail::TweenValue<V>;
    Tween t = value(target, to, to, duration, std::forward<Set>(set));
    Hot& h = hotAt(t.slot_);
    h.flags = uint16_t((h.flags & ~detail::kFromSet) | detail::kHasGetter);
    slots_[t.slot_].get = [g = std::forward<Get>(get)](void* p, float* out) mutable {
        VT::put(static_cast<V>(g(*detail::fromCanonical<T>(p))), out);
    };
    return t;
}

template <class V>
Tween TweenManager::value(V from, V to, double duration, std::function<void(V)> set) {
    using VT = detail::TweenValue<V>;
    Tween t = create(detail::TweenKind::ValueCall, duration, nullptr, detail::TargetKind::None, {});
    float f[4] = {0, 0, 0, 0}, e[4] = {0, 0, 0, 0};
    VT::put(from, f);
    VT::put(to, e);
    setValues(t.slot_, f, e, VT::dims);
    slots_[t.slot_].set = [s = std::move(set)](void*, const float* v) {
        if (s) s(VT::get(v));
    };
    return t;
}

template <class T, class Set>
Tween TweenManager::countUpText(const std::weak_ptr<T>& target, int64_t from, int64_t to, double duration, Set&& set) {
    T* raw = target.lock().get();
    Tween t = create(detail::TweenKind::Text, duration, detail::canonical(raw), detail::targetKindOf<T>(),
                     std::weak_ptr<void>(target));
    hotAt(t.slot_).flags |= detail::kFromSet;
    extraAt(t.slot_).x.shown = INT64_MIN;
    auto td = std::make_unique<detail::TextData>();
    td->counter = true;
    td->from = from;
    td->to = to;
    td->set = [s = std::forward<Set>(set)](void* p, const std::string& text) mutable {
        s(*detail::fromCanonical<T>(p), text);
    };
    slots_[t.slot_].text = std::move(td);
    return t;
}

template <class T, class Set>
Tween TweenManager::typewriter(const std::weak_ptr<T>& target, std::string text, double duration, Set&& set) {
    T* raw = target.lock().get();
    Tween t = create(detail::TweenKind::Text, duration, detail::canonical(raw), detail::targetKindOf<T>(),
                     std::weak_ptr<void>(target));
    hotAt(t.slot_).flags |= detail::kFromSet;
    extraAt(t.slot_).x.shown = INT64_MIN;
    auto td = std::make_unique<detail::TextData>();
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i = std::min(text.size(), i + n);
        td->ends.push_back(uint32_t(i));
    }
    td->text = std::move(text);
    td->set = [s = std::forward<Set>(set)](void* p, const std::string& str) mutable {
        s(*detail::fromCanonical<T>(p), str);
    };
    slots_[t.slot_].text = std::move(td);
    return t;
}

template <class T>
Sequence& Sequence::setTarget(const std::weak_ptr<T>& target) {
    setLife(detail::canonical(target.lock().get()), detail::targetKindOf<T>(), std::weak_ptr<void>(target));
    return *this;
}

}  // namespace engine
