/*
 * Seats Pibo among the reading props, plays a sitting expression for kBudgetSeconds and then
 * clears up. run places desk and stool from the table entry of the current row, waits and calls
 * complete. Level 1 moves Pibo onto the seat and both restore methods move it back to zero; other
 * levels switch to the expression rig instead. After a stop Pibo also goes back to idle, which a
 * normal completion leaves out.
 */
#include "app/routine/ReadBookCtrl.h"

#include <array>

#include "engine/anim/Animator.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {

using engine::Vec3;

struct Placement {
    Vec3 desk, deskEuler, deskScale, stool;
    float stoolScale;
};

// One entry per row, counted from 1. The first has a stool scale of 0, which shrinks the stool to
// nothing.
const std::array<Placement, 5> kPlaces = {{
    {{0, 0.024f, 0.695f}, {0, 0, 0}, {0.7f, 0.15f, 0.7f}, {0, 0, 0}, 0},
    {{0, 0.009f, 0.608f}, {8, 0, 0}, {0.7f, 0.3f, 0.7f}, {0, 0.0082f, -0.0362f}, 0.3f},
    {{0, -0.005f, 0.707f}, {8, 0, 0}, {0.7f, 0.4f, 0.7f}, {0, 0.0082f, -0.0362f}, 0.3f},
    {{0, -0.011f, 0.753f}, {8, 0, 0}, {0.7f, 0.7f, 0.7f}, {0, -0.012f, -0.058f}, 0.52f},
    {{0, 0, 0.681f}, {8, 0, 0}, {1, 1, 1}, {0, -0.03f, -0.092f}, 1},
}};

const Vec3 kLevel1Seat{0, 0.3f, -0.38f};

}  // namespace

void ReadBookCtrl::serialize(engine::FieldBinder& b) {
    TimedActivityCtrl::serialize(b);
    b("readBookObj", readBookObj);
}

engine::FrameTask ReadBookCtrl::run() {
    // Row 3 reads kPlaces[2]; a row below 1 falls back to the first entry.
    const Placement& p = row() >= 1 ? kPlaces[size_t(row() - 1)] : kPlaces[0];
    if (auto* props = engine::alive(readBookObj)) {
        props->setActive(true);
        if (auto* d = props->find("Set")) {
            d->transform.localPosition = p.desk;
            d->transform.localEulerAngles = p.deskEuler;
            d->transform.localScale = p.deskScale;
        }
        if (auto* s = props->find("stool")) {
            s->transform.localPosition = p.stool;
            s->transform.localScale = {p.stoolScale, p.stoolScale, p.stoolScale};
        }
    } else {
        engine::Log::error("ReadBookCtrl>>> no reading props in the scene");
    }
    if (level == 1) {
        setPiboPosition(kLevel1Seat);
    } else {
        showExpressionRig();
    }
    expression(row() == 5 ? "blink-SittingIdle" : "blink-MaleSittingPose", float(kBudgetSeconds));
    co_await engine::seconds(kBudgetSeconds);
    complete();
}

void ReadBookCtrl::restoreAfterCompletion() {
    // The seated pose stays until Pibo's next motion.
    if (auto* props = engine::alive(readBookObj)) props->setActive(false);
    if (level == 1) setPiboPosition({0, 0, 0});
}

void ReadBookCtrl::restoreAfterStop() {
    if (level == 1) {
        setPiboPosition({0, 0, 0});
        expression("blink-idle", 0);
    } else {
        // run switched to the expression rig, so the body rig has to be shown again before its
        // idle animation can be seen.
        showBodyRig();
        if (auto* b = bodyRig())
            if (auto* a = b->getComponent<engine::Animator>()) a->play("idle", 0);
    }
    if (auto* props = engine::alive(readBookObj)) props->setActive(false);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::ReadBookCtrl)
