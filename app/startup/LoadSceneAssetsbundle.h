#pragma once
#include <memory>

#include "app/frame/Sington.h"
#include "engine/core/AsyncOperation.h"
#include "engine/task/FrameTask.h"

namespace pibo {

// Holds the pending background load of the main scene and the token check.
class LoadSceneAssetsbundle : public Sington<LoadSceneAssetsbundle> {
public:
    std::shared_ptr<engine::AsyncOperation> async;

    engine::FrameTask WaitAMoment();
    engine::FrameTask CheckUserToken();
};

}  // namespace pibo
