#include "engine/tween/TweenWait.h"

namespace engine {

void WaitTween::await_suspend(FrameTask::Handle h) {
    TaskState& st = *h.promise().state;
    // The predicate catches the end without completion; completion itself wakes the task at once.
    detail::suspendTask(st, TaskWait::Until, 0, [t = tween] { return !t.isActive(); });
    tween.onComplete([task = st.self, serial = st.waitSerial, done = completed] {
        *done = true;
        detail::wakeTask(task, serial);
    });
}

}  // namespace engine
