#pragma once
#include <array>
#include <string>

#include "app/frame/Sington.h"

namespace pibo {

// The process-wide task record: which centres' tasks are done, the task under way, the free
// visits rewarded and where the child has just been. It lives in memory only.
class TaskInfoExtra : public Sington<TaskInfoExtra> {
public:
    enum class ETaskType { PLAN = 0, CHALLENGE = 1, OTHER = 2, FREE = 3 };

    bool isStoryCenterFin = false;
    bool isCourseCenterFin = false;
    bool isArenaCenterFin = false;
    bool isChallengeCenterFin = false;
    bool isExpCenterFin = false;
    bool isEvaCenterFin = false;
    ETaskType curTaskType = ETaskType::CHALLENGE;
    std::string curOtherTask;
    int finishedTaskCount = 0;
    std::string placeName;               // the place name of the centre just visited ("" when none)
    std::array<int, 5> freeTaskCount{};  // rewarded free visits, one per centre of TaskGuideMgr::TASKS
    std::string owner;                   // "offical" once the experience introduction ran

    static TaskInfoExtra* getInstance() { return Instance(); }

    // Sets the centre's flag; other names change nothing.
    void finish(const std::string& task);
    bool isFinish(const std::string& task) const;
    // The challenge centre and at least one of story, course and evaluation centre are done.
    bool isAllFinish() const;

private:
    bool* flagOf(const std::string& task);
};

}  // namespace pibo
