#pragma once
#include <string>

#include "app/frame/Sington.h"

namespace pibo {

// The process-wide task record: where the child has gone and who sent it there.
class TaskInfoExtra : public Sington<TaskInfoExtra> {
public:
    std::string placeName;  // the centre the child visits ("" when none)
    std::string owner;      // who owns the running task ("offical": the main scene)
};

}  // namespace pibo
