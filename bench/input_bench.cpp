// Cost of one engine tick with the app's four gesture recognizers listening, idle or while a
// finger taps on and on.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/input/InputSystem.h"
#include "engine/input/LongPressGestureRecognizer.h"
#include "engine/input/SimulatedFinger.h"
#include "engine/input/SwipeGestureRecognizer.h"
#include "engine/input/TapGestureRecognizer.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60;

void BM_TickWithGestures(benchmark::State& state) {
    const bool tapping = state.range(0) != 0;
    Engine eng;
    eng.scenes().createScene("Bench");
    auto tap = std::make_shared<TapGestureRecognizer>();
    auto triple = std::make_shared<TapGestureRecognizer>();
    triple->numberOfTapsRequired = 3;
    tap->requireFailureOf(triple);
    auto hold = std::make_shared<LongPressGestureRecognizer>();
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    int reports = 0;
    for (std::shared_ptr<GestureRecognizer> r :
         {std::shared_ptr<GestureRecognizer>(tap), std::shared_ptr<GestureRecognizer>(hold),
          std::shared_ptr<GestureRecognizer>(triple), std::shared_ptr<GestureRecognizer>(swipe)}) {
        r->stateUpdated = [&reports](GestureRecognizer&) { ++reports; };
        eng.input().add(r);
    }
    SimulatedFinger finger(eng.input());
    for (auto _ : state) {
        // Two quick taps every second: held, then reported once the triple tap fails.
        if (tapping && eng.input().queued() == 0) finger.taps({540, 960}, 2, eng.time() + 0.5);
        eng.tick(kFrame);
    }
    state.counters["reports"] = reports;
}

}  // namespace

BENCHMARK(BM_TickWithGestures)->Arg(0)->Arg(1);
