#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/tween/Ease.h"

namespace engine {

enum class LoopType : uint8_t { Restart, Yoyo };

namespace detail {

constexpr uint32_t kNoTween = UINT32_MAX;

// What a tween writes; the walk picks the setter by kind, without an indirect call for the
// transform kinds and a plain function pointer for typed value setters.
enum class TweenKind : uint8_t {
    WorldPosition,
    LocalPosition,
    LocalX,
    LocalY,
    LocalZ,
    LocalEuler,
    LocalScale,
    JumpWorld,
    JumpLocal,
    ValueFast,  // function pointer setter on a typed target
    ValueCall,  // std::function setter
    Text,       // typewriter or counter written as text
    Sequence,
};

// How liveness of the target is checked before every write.
enum class TargetKind : uint8_t { None, Object, Component, Other };

enum TweenFlag : uint16_t {
    kStarted = 1,  // start values captured
    kFromSet = 2,  // start values given, not read from the target
    kNested = 4,   // driven by a sequence, skipped by the walk
    kDead = 8,     // killed or completed; removed after the walk
    kPaused = 16,
    kHasUpdate = 32,   // onUpdate set
    kHasStep = 64,     // onStepComplete set
    kHasGetter = 128,  // start value read through a getter
    kShortest = 256,   // rotation takes the short way round
};

using FastThunk = void (*)(void (*fn)(), void* target, const float* v);

// What the walk reads for a tween on every tick: one cache line. Start and end values hold
// three components here; a fourth (colour alpha) and kind-specific data live in TweenExtra.
struct TweenHot {
    double startAt = 0;  // clock time at which the tween's time 0 is (creation + delay)
    float duration = 0;  // one loop
    int32_t loops = 1;   // -1: infinite, else >= 1
    uint16_t flags = 0;
    TweenKind kind = TweenKind::ValueCall;
    Ease ease = Ease::OutQuad;
    LoopType loopType = LoopType::Restart;
    TargetKind targetKind = TargetKind::None;
    uint8_t dims = 1;
    uint32_t slot = kNoTween;
    float invDuration = 0;   // 1 / duration, 0 for an instant tween
    void* target = nullptr;  // GameObject*, Component* or the typed target
    float from[3] = {0, 0, 0};
    float to[3] = {0, 0, 0};
};
static_assert(sizeof(TweenHot) == 64, "one cache line per tween");

// Read only by the kinds that need it, in an array parallel to the hot records.
struct TweenExtra {
    float from3 = 0, to3 = 0;  // fourth value component
    union {
        struct {
            float power;
            int32_t count;
        } jump;
        struct {
            void (*fn)();
            FastThunk thunk;
        } fast;
        float exact[3];  // rotation end value as asked for
        int64_t shown;   // text: last value written
    } x{};
};

struct SeqItem {
    double start = 0;
    double end = 0;
    uint32_t child = kNoTween;  // slot of a nested tween, or none for a callback
    uint32_t childGen = 0;
    std::function<void()> callback;
};

struct SeqData {
    std::vector<SeqItem> items;  // ordered by start, insertion order among equals
    double duration = 0;         // one loop
    double lastAppend = 0;       // start of the last appended tween (join)
    double pos = -1;             // last position in unrolled time; -1 before the first update
};

struct TextData {
    std::string text;
    std::vector<uint32_t> ends;  // byte offset after each code point
    bool counter = false;
    int64_t from = 0, to = 0;
    std::function<void(void*, const std::string&)> set;
};

// The per-tween state that the walk rarely touches.
struct TweenSlot {
    uint32_t gen = 0;
    uint32_t index = kNoTween;   // position in the hot array
    uint32_t parent = kNoTween;  // sequence slot when nested
    const void* key = nullptr;   // kill-by-target key
    uint32_t prevByKey = kNoTween;
    uint32_t nextByKey = kNoTween;
    bool live = false;
    double delay = 0;
    double duration = 0;    // one loop (the float the hot record holds, widened)
    int32_t loopsDone = 0;  // loops completed so far, kept for step callbacks
    double pausedAt = 0;
    std::function<void()> onComplete, onStep, onUpdate;
    std::function<void(void*, const float*)> set;
    std::function<void(void*, float*)> get;
    std::unique_ptr<TextData> text;
    std::unique_ptr<SeqData> seq;
};

}  // namespace detail
}  // namespace engine
