/*
 * Maps centre names to their flags in one place, flagOf, so that setting and reading a flag cannot
 * disagree about a name.
 */
#include "app/routine/TaskInfoExtra.h"

namespace pibo {

bool* TaskInfoExtra::flagOf(const std::string& task) {
    if (task == "storyCenter") return &isStoryCenterFin;
    if (task == "courseCenter") return &isCourseCenterFin;
    if (task == "arenaCenter") return &isArenaCenterFin;
    if (task == "challengeCenter") return &isChallengeCenterFin;
    if (task == "expCenter") return &isExpCenterFin;
    if (task == "evaCenter") return &isEvaCenterFin;
    return nullptr;
}

void TaskInfoExtra::finish(const std::string& task) {
    if (bool* f = flagOf(task)) *f = true;
}

bool TaskInfoExtra::isFinish(const std::string& task) const {
    // The cast lets a const method share the lookup; the flag is only read through it. Unknown
    // names count as not finished.
    const bool* f = const_cast<TaskInfoExtra*>(this)->flagOf(task);
    return f && *f;
}

bool TaskInfoExtra::isAllFinish() const {
    return isChallengeCenterFin && (isStoryCenterFin || isCourseCenterFin || isEvaCenterFin);
}

}  // namespace pibo
