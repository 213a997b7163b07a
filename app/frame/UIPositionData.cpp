/*
 * Copies the device's screen size into the quiz panel size, which stays 0 by 0 until Init runs.
 */
#include "app/frame/UIPositionData.h"

#include "engine/core/Engine.h"
#include "engine/device/Device.h"

namespace pibo {

void UIPositionData::Init() {
    auto& d = engine::Engine::current().device();
    AIQuestWidth = d.screenWidth();
    AIQuestHeight = d.screenHeight();
}

}  // namespace pibo
