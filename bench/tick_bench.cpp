// Cost of one engine tick with many running tweens, waiting tasks or active components.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/tween/TweenManager.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60;

// The increment is about the least an update can do, so BM_TickComponents measures the cost of
// reaching each component.
struct Counter : Component {
    int n = 0;
    void update() override { ++n; }
};

struct Host : Component {
    float alpha = 1;
};

// A billion seconds is 6e10 ticks at kFrame, far beyond a benchmark run, so no task finishes and
// the load stays at n.
FrameTask waitLong() { co_await seconds(1e9); }

std::string nameOf(char prefix, int i) {
    std::string s(1, prefix);
    s += std::to_string(i);
    return s;
}

// One iteration is one tick over all n tweens, so divide the reported time by n for the cost of
// one. Building the objects is not timed.
void BM_TickTweens(benchmark::State& state) {
    Engine eng;  // default options: physics steps at 0.02 s run within some of the ticks
    eng.scenes().createScene("Bench");
    auto& tm = TweenManager::of(eng);
    const int n = int(state.range(0));
    std::vector<std::shared_ptr<GameObject>> objs;
    objs.reserve(size_t(n));
    static const Ease eases[] = {Ease::Linear, Ease::OutQuad, Ease::OutBack, Ease::InCubic};
    for (int i = 0; i < n; ++i) {
        objs.push_back(GameObject::create(nameOf('t', i)));
        auto& o = *objs.back();
        // A mix of the kinds the app runs: positions, one-axis moves, scales and fades.
        float f = float(i % 97);
        // Dividing by 4 first keeps ease and kind independent: objects 0 to 3 are Linear, 4 to 7
        // OutQuad, and after 16 objects each kind has met each ease.
        const Ease ease = eases[(i / 4) % 4];
        switch (i % 4) {
        // f runs from 0 to 96, so durations spread from 1 s to about 1.99 s and the tweens do not
        // all reach their ends in the same tick.
        case 0: tm.moveLocal(o, {f, f * 0.5f, 1}, 1.0f + f / 97).setLoops(-1, LoopType::Yoyo).setEase(ease); break;
        case 1: tm.moveLocalY(o, f, 0.5f + f / 97).setLoops(-1, LoopType::Restart).setEase(ease); break;
        case 2: tm.scale(o, 1.5f, 0.8f).setLoops(-1, LoopType::Yoyo).setEase(ease); break;
        case 3: {
            auto* c = o.addComponent<Host>();
            c->setEnabled(false);  // a fade target, not an updated component
            tm.value(c, 0.f, 1.f, 0.7f, [](Host& h, float a) { h.alpha = a; })
                .setLoops(-1, LoopType::Yoyo)
                .setEase(ease);
            break;
        }
        }
    }
    for (int i = 0; i < 3; ++i) eng.tick(kFrame);  // tweens started, arrays compacted
    for (auto _ : state) eng.tick(kFrame);
    state.SetComplexityN(n);
    state.counters["tweens"] = double(tm.activeCount());
}

// The yardstick for BM_TickTweens: the same objects and values, eased and written by a bare loop
// with no liveness checks, callbacks or bookkeeping.
void BM_BareEasingLoop(benchmark::State& state) {
    // A tween flattened to plain data. Kinds 1 and 3 animate one number and keep it in x of from
    // and to. The pointers do not own; objs keeps the objects alive.
    struct Bare {
        GameObject* obj;
        Host* host;
        int kind;
        Ease ease;
        bool yoyo;
        float duration;
        Vec3 from, to;
    };
    Engine eng;  // objects need one, though it never ticks here
    eng.scenes().createScene("Bench");
    const int n = int(state.range(0));
    std::vector<std::shared_ptr<GameObject>> objs;
    std::vector<Bare> items;
    objs.reserve(size_t(n));
    static const Ease eases[] = {Ease::Linear, Ease::OutQuad, Ease::OutBack, Ease::InCubic};
    for (int i = 0; i < n; ++i) {
        objs.push_back(GameObject::create(nameOf('b', i)));
        auto& o = *objs.back();
        float f = float(i % 97);
        // Only kind 1 restarts; the others go back and forth, as in BM_TickTweens. The zero
        // duration is a placeholder that each case below must replace, because the loop divides by
        // it.
        Bare b{&o, nullptr, i % 4, eases[(i / 4) % 4], i % 4 != 1, 0, {0, 0, 0}, {0, 0, 0}};
        switch (b.kind) {
        case 0: b.duration = 1.0f + f / 97, b.to = {f, f * 0.5f, 1}; break;
        case 1: b.duration = 0.5f + f / 97, b.to = {f, 0, 0}; break;
        case 2: b.duration = 0.8f, b.from = {1, 1, 1}, b.to = {1.5f, 1.5f, 1.5f}; break;
        case 3: b.duration = 0.7f, b.host = o.addComponent<Host>(), b.to = {1, 0, 0}; break;
        }
        items.push_back(b);
    }
    double now = 0;
    for (auto _ : state) {
        now += kFrame;
        for (const Bare& b : items) {
            // The whole part k counts finished loops and the rest is the place in the current one.
            // With duration 0.8 and now 1.0, q is 1.25, k is 1 and t is 0.25; k is odd, so a yoyo
            // item takes 0.75.
            const double q = now / b.duration;
            const auto k = int64_t(q);
            float t = float(q - double(k));
            if (b.yoyo && (k & 1)) t = 1 - t;
            const float e = easeCommon(b.ease, t);
            // OutBack overshoots, so e can pass 1; the blend is not clamped and then goes beyond
            // the target.
            const Vec3 v{b.from.x * (1 - e) + b.to.x * e, b.from.y * (1 - e) + b.to.y * e,
                         b.from.z * (1 - e) + b.to.z * e};
            switch (b.kind) {
            case 0: b.obj->transform.localPosition = v; break;
            case 1: b.obj->transform.localPosition.y = v.x; break;
            case 2: b.obj->transform.localScale = v; break;
            case 3: b.host->alpha = v.x; break;
            }
        }
        // Makes the compiler assume the written values are read; otherwise it could drop stores
        // that the next pass overwrites.
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(n);
}

// All n tasks belong to one component, so the load grows in tasks alone and not in objects.
void BM_TickWaitingTasks(benchmark::State& state) {
    Engine eng;  // default options: physics steps at 0.02 s run within some of the ticks
    eng.scenes().createScene("Bench");
    auto* host = GameObject::create("host")->addComponent<Host>();
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) host->startTask(waitLong());
    for (int i = 0; i < 3; ++i) eng.tick(kFrame);
    for (auto _ : state) eng.tick(kFrame);
    state.SetComplexityN(n);
    state.counters["tasks"] = double(eng.tasks().liveCount());
}

// Each of the n objects carries one Counter, so object and component counts grow together.
void BM_TickComponents(benchmark::State& state) {
    Engine eng;  // default options: physics steps at 0.02 s run within some of the ticks
    eng.scenes().createScene("Bench");
    const int n = int(state.range(0));
    std::vector<std::shared_ptr<GameObject>> objs;
    for (int i = 0; i < n; ++i) {
        objs.push_back(GameObject::create(nameOf('c', i)));
        objs.back()->addComponent<Counter>();
    }
    for (int i = 0; i < 3; ++i) eng.tick(kFrame);
    for (auto _ : state) eng.tick(kFrame);
    state.SetComplexityN(n);
    state.counters["components"] = double(eng.enabledComponentCount());
}

}  // namespace

// Complexity fits the times to a multiple of n, using the value given to SetComplexityN; a poor
// fit means the cost per tween changes with the count.
BENCHMARK(BM_TickTweens)->Arg(1000)->Arg(10000)->Arg(32000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_BareEasingLoop)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(32000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_TickWaitingTasks)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(32000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_TickComponents)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(32000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
