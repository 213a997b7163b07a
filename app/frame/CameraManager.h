#pragma once
#include <memory>

#include "app/frame/Sington.h"
#include "engine/core/GameObject.h"

namespace pibo {

// The two camera moves of a finished task: a shot from the secondary camera and the way back.
// The rig and the secondary camera are the scene objects named "CameraCtr" and
// "cinemaVirtualCam_Sec", looked up when first needed.
class CameraManager : public Sington<CameraManager> {
public:
    std::weak_ptr<engine::GameObject> player;
    std::weak_ptr<engine::GameObject> CameraCtr;
    std::weak_ptr<engine::GameObject> cinemaVirtualCam_Sec;

    void ChangeCamToTaskFin();
    void ChangeCamToCom();

private:
    bool resolve();
};

}  // namespace pibo
