/*
 * Switches between the finished-task shot and the normal view by moving and toggling scene
 * objects. Both moves first call resolve(), which refreshes the weak references, and do nothing
 * when the rig or the secondary camera is missing.
 */
#include "app/frame/CameraManager.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"

namespace pibo {

bool CameraManager::resolve() {
    auto& sm = engine::Engine::current().scenes();
    if (!engine::alive(CameraCtr))
        if (auto* o = sm.findByName("CameraCtr", true)) CameraCtr = o->weak();
    if (!engine::alive(cinemaVirtualCam_Sec))
        if (auto* o = sm.findByName("cinemaVirtualCam_Sec", true)) cinemaVirtualCam_Sec = o->weak();
    // A missing player does not fail the lookup; the check below needs just the rig and the
    // camera.
    if (!engine::alive(player))
        if (auto* o = sm.find("player1-5")) player = o->weak();
    if (engine::alive(CameraCtr) && engine::alive(cinemaVirtualCam_Sec)) return true;
    engine::Log::error("CameraManager>>> camera rig or secondary camera missing");
    return false;
}

void CameraManager::ChangeCamToTaskFin() {
    if (!resolve()) return;
    auto* cam = engine::alive(cinemaVirtualCam_Sec);
    cam->transform.localPosition = {0, 0, -3.6f};
    // The position jumps at once, while the tilt eases in over one second.
    engine::TweenManager::current().rotate(*cam, {-13.86f, 0, 0}, 1.0f);
    cam->setActive(true);
}

void CameraManager::ChangeCamToCom() {
    if (!resolve()) return;
    auto* rig = engine::alive(CameraCtr);
    if (auto* controller = engine::Engine::current().scenes().find("Controller")) rig->setParent(controller, false);
    rig->transform.localPosition = {};
    rig->transform.localEulerAngles = {};
    auto* cam = engine::alive(cinemaVirtualCam_Sec);
    // The tilt may still be running; left alive, it would overwrite the zero angles set below.
    engine::TweenManager::current().killTweensOf(cam);
    cam->setActive(false);
    cam->transform.localEulerAngles = {};
}

}  // namespace pibo
