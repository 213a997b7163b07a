#include "app/routine/MagicSign2Ctrl.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"

namespace pibo {

namespace {
// Each bird's heading, how far it flies and for how long.
struct Flight {
    engine::Vec3 euler;
    float distance;
    double seconds;
};
constexpr Flight kFlights[] = {{{0, 0, 0}, 3, 4}, {{7, -27.823f, 0}, 3, 3}, {{20, 14.574f, 0}, 3, 2}};
}  // namespace

void MagicSign2Ctrl::serialize(engine::FieldBinder& b) {
    MagicTrick::serialize(b);
    b("birdFB", birdFB)("birdStartPositions", birdStartPositions);
}

void MagicSign2Ctrl::effect() {
    bodyMotion("HandsForward");
    playMusic(7, 0.5f);
    say("别眨眼看清楚哦");
    newSequence();
    step("birds", [this] {
        for (const Flight& f : kFlights) {
            // A bird still flying at the end finishes its flight and goes by itself.
            engine::GameObject* bird = prop(birdFB, engine::alive(container3D), true);
            if (!bird) continue;
            bird->transform.localPosition = byLevel(birdStartPositions, level, engine::Vec3{});
            bird->transform.localEulerAngles = f.euler;
            flyForward(bird, f.distance, f.seconds, true);
        }
        sound(27, 2);
        sound(28, 2);
    });
    step("sound", [] { sound(25, 0.4f); });
    step("end", [this] { finish(); });
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::MagicSign2Ctrl)
