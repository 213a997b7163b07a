/*
 * Sets up Pibo's homework scene, plays it for its time and puts everything back. begin() places
 * the props and Pibo from a table row, run() plays the activity and calls complete(), and
 * restore() serves both the finished and the stopped case. Level 1 alternates two expressions
 * until the time budget is used up, while the other levels type on a keyboard for the whole
 * budget.
 */
#include "app/routine/DoHomeworkCtrl.h"

#include <array>

#include "app/frame/MusicManeger.h"
#include "engine/anim/Animator.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {

using engine::Vec3;

// One row of the layout table. `pibo` is the position during homework, `piboRest` the one
// restore() returns to; stoolScale applies to all three axes.
struct Placement {
    Vec3 screen, stool;
    float stoolScale;
    Vec3 keyboard, keyboardEuler, keyboardScale, pibo, piboRest;
};

// The first row gives stool and keyboard a scale of 0, which makes them invisible without
// switching them off.
const std::array<Placement, 5> kPlaces = {{
    {{0.44f, 0.2f, 0}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-0.38f, 0, 0}, {0, 0, 0}},
    {{0.35f, 0.4f, 0},
     {-0.412f, 0.022f, -0.04f},
     0.3f,
     {-0.285f, 0.148f, 0.113f},
     {40, -133.5f, 0},
     {0.03f, 0.03f, 0.013f},
     {-0.38f, 1, 0},
     {0, 1, 0}},
    {{0.5f, 0.4f, 0},
     {-0.395f, 0.003f, -0.028f},
     0.3f,
     {-0.177f, 0.161f, 0.215f},
     {40, -133.5f, 0},
     {0.035f, 0.035f, 0.015f},
     {-0.38f, 1, 0},
     {0, 1, 0}},
    {{0.5f, 0.55f, 0},
     {-0.407f, -0.0058f, -0.031f},
     0.52f,
     {-0.157f, 0.305f, 0.256f},
     {40, -133.5f, 0},
     {0.035f, 0.035f, 0.015f},
     {-0.38f, 1, 0},
     {0, 1, 0}},
    {{0.47f, 0.55f, 0},
     {-0.448f, -0.02f, -0.067f},
     1,
     {-0.094f, 0.511f, 0.358f},
     {40, -133.5f, 0},
     {0.04f, 0.04f, 0.017f},
     {-0.38f, 1, 0},
     {0, 1, 0}},
}};

}  // namespace

void DoHomeworkCtrl::serialize(engine::FieldBinder& b) {
    TimedActivityCtrl::serialize(b);
    b("HomeworkObj", HomeworkObj);
}

void DoHomeworkCtrl::begin() {
    // row() counts from 1, so row 1 reads index 0. It must stay within 1 to 5, as the index is not
    // checked.
    const Placement& p = kPlaces[size_t(row() - 1)];
    if (auto* props = engine::alive(HomeworkObj)) {
        if (auto* s = props->find("screenObj")) {
            s->transform.localPosition = p.screen;
            s->transform.localEulerAngles = {0, 55, 0};
        }
        if (auto* s = props->find("stool")) {
            s->transform.localPosition = p.stool;
            s->transform.localScale = {p.stoolScale, p.stoolScale, p.stoolScale};
        }
        if (auto* k = props->find("keyboard")) {
            k->transform.localPosition = p.keyboard;
            k->transform.localEulerAngles = p.keyboardEuler;
            k->transform.localScale = p.keyboardScale;
        }
        props->setActive(true);
    } else {
        engine::Log::error("DoHomeworkCtrl>>> no homework props in the scene");
    }
    // Runs with or without the props, so Pibo takes the homework pose even after the error above.
    setPiboPosition(p.pibo);
    setPiboEuler({0, 45, 0});
}

engine::FrameTask DoHomeworkCtrl::run() {
    if (level == 1) {
        double sum = 0;
        // Each round is a blink of 5 to 9 seconds, then a hello of 2 to 4. `last` ends both loops,
        // so the activity can stop after either step.
        for (bool last = false; !last;) {
            for (int step = 0; step < 2 && !last; ++step) {
                const int seconds = step == 0 ? std::uniform_int_distribution<int>(5, 9)(rng)
                                              : std::uniform_int_distribution<int>(2, 4)(rng);
                expression(step == 0 ? "blink-Idle2" : "happy-hello", float(seconds));
                last = addToBudget(sum, seconds);
                // The wait also follows the last step, so its expression is held before complete()
                // is called.
                co_await engine::seconds(seconds);
            }
        }
    } else {
        showBodyRig();
        // The sound stays on past this method's end; restore() is what turns it off.
        if (auto* m = MusicManeger::Instance()) m->playKeyboardSound(true);
        body("typing", float(kBudgetSeconds));
        co_await engine::seconds(kBudgetSeconds);
    }
    complete();
}

// Has to work from any point of run(), since a stop can come in the middle of it. It therefore
// resets props, pose, animation and sound without asking how far the activity got.
void DoHomeworkCtrl::restore() {
    if (auto* props = engine::alive(HomeworkObj)) props->setActive(false);
    setPiboPosition(kPlaces[size_t(row() - 1)].piboRest);
    setPiboEuler({0, 0, 0});
    if (level == 1) {
        expression("blink-idle", 0);
    } else {
        showBodyRig();
        if (auto* b = bodyRig())
            if (auto* a = b->getComponent<engine::Animator>()) a->play("idle", 0);
    }
    if (auto* m = MusicManeger::Instance()) m->playKeyboardSound(false);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::DoHomeworkCtrl)
