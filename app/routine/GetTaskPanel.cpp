/*
 * Opens and closes the task panel with one-second scale and fade tweens. show() starts a task that
 * grows the content, plays the voice and enables the button once the clip's length has passed.
 * hide() stops that task first, so a panel closed early does not bring up its button later.
 */
#include "app/routine/GetTaskPanel.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"

namespace pibo {

namespace {
void fadeGroup(engine::GameObject& o, float from, float to, double seconds, std::function<void()> done = {}) {
    auto* group = o.getComponent<engine::CanvasGroup>();
    if (!group) {
        // Without a canvas group there is nothing to fade, but `done` must still run: hide()
        // relies on it to deactivate the content.
        if (done) done();
        return;
    }
    group->setAlpha(from);
    auto t = engine::tweens().value(group, from, to, seconds, [](engine::CanvasGroup& g, float a) { g.setAlpha(a); });
    if (done) t.onComplete(std::move(done));
}
}  // namespace

void GetTaskPanel::serialize(engine::FieldBinder& b) {
    b("blackLayer", blackLayer)("content", content)("audSrc", audSrc)("btn", btn);
}

void GetTaskPanel::show() {
    // Ends an earlier run, so repeated calls do not overlap.
    stopTask(showing_);
    showing_ = startTask(showIE());
}

engine::FrameTask GetTaskPanel::showIE() {
    if (auto* layer = engine::alive(blackLayer)) layer->setActive(true);
    if (auto* c = engine::alive(content)) {
        c->setActive(true);
        c->transform.localScale = {0, 0, 0};
        engine::tweens().scale(*c, 1, 1.0);
        fadeGroup(*c, 0, 1, 1.0);
    }
    // Matches the 1.0 s tweens, so the voice starts when the panel has grown.
    co_await engine::seconds(1);
    auto* src = engine::alive(audSrc);
    if (!src) co_return;
    src->play();
    const double length = src->clip() ? src->clip()->length() : 0;
    co_await engine::seconds(length);
    if (auto* b = engine::alive(btn)) b->setActive(true);
}

void GetTaskPanel::hide() {
    stopTask(showing_);
    if (auto* layer = engine::alive(blackLayer)) layer->setActive(false);
    auto* c = engine::alive(content);
    if (!c) return;
    engine::tweens().scale(*c, 0, 1.0);
    // Weak, since the content may be gone when the fade ends.
    std::weak_ptr<engine::GameObject> w = content;
    fadeGroup(*c, 1, 0, 1.0, [w] {
        if (auto* o = engine::alive(w)) o->setActive(false);
    });
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::GetTaskPanel)
ENGINE_HANDLER(pibo::GetTaskPanel, show)
ENGINE_HANDLER(pibo::GetTaskPanel, hide)
