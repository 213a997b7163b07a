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

struct Counter : Component {
    int n = 0;
    void update() override { ++n; }
};

struct Host : Component {
    float alpha = 1;
};

FrameTask waitLong() { co_await seconds(1e9); }

std::string nameOf(char prefix, int i) {
    std::string s(1, prefix);
    s += std::to_string(i);
    return s;
}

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
        const Ease ease = eases[(i / 4) % 4];
        switch (i % 4) {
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

BENCHMARK(BM_TickTweens)->Arg(1000)->Arg(10000)->Arg(32000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_TickWaitingTasks)->Arg(1000)->Arg(10000)->Arg(32000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_TickComponents)->Arg(1000)->Arg(10000)->Arg(32000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
