#pragma once
#include "app/frame/MonoSington.h"

namespace pibo {

// The final-form experience period. While the manager is in the scene the period runs: the
// feeding widget stays hidden. It removes itself when the period is over.
class ExpTimeMgr : public MonoSington<ExpTimeMgr> {
public:
    bool isExping = true;
};

}  // namespace pibo
