#pragma once
#include <memory>

#include "engine/task/FrameTask.h"
#include "engine/tween/Tween.h"

namespace engine {

// Awaits a tween from a frame task and yields whether it completed:
//     if (!co_await tweenDone(t)) co_return;
// On completion the task resumes inside it, where an onComplete callback would run, so what
// follows starts in the same tick; when the tween is killed or its target goes, the task resumes
// on the next tick with false. The wait takes the tween's onComplete for itself. The task ends
// with its owner like any other, so nothing of a destroyed owner is touched.
struct WaitTween {
    Tween tween;
    std::shared_ptr<bool> completed = std::make_shared<bool>(false);
    // A tween over before the wait yields false: whether it completed is no longer known.
    bool await_ready() const { return !tween.isActive(); }
    void await_suspend(FrameTask::Handle h);
    bool await_resume() const noexcept { return *completed; }
};

inline WaitTween tweenDone(Tween t) { return WaitTween{std::move(t)}; }

}  // namespace engine
