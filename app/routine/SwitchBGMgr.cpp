#include "app/routine/SwitchBGMgr.h"

#include "app/routine/SwitchBGImplement.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Image.h"

namespace pibo {

void SwitchBGMgr::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("switchGO", switchGO);
}

void SwitchBGMgr::Init() {
    controller = SwitchBGController::Instance();
    controller->Load();
}

void SwitchBGMgr::SetupIcon(int level) {
    engine::GameObject* panel = engine::alive(switchGO);
    engine::GameObject* icon = panel ? panel->find(kTimeOfDayIcon) : nullptr;
    auto* image = icon ? icon->getComponent<engine::Image>() : nullptr;
    if (!image) {
        engine::Log::error("SwitchBGMgr>>>SetupIcon: no time-of-day icon image at ", kTimeOfDayIcon);
        return;
    }
    image->setSprite(level > 3 ? kIconSprite : kLockedIconSprite);
}

void SwitchBGMgr::restoreBg(int level) {
    if (!controller) {
        engine::Log::error("SwitchBGMgr>>>restoreBg before Init");
        return;
    }
    // A saved index outside the list (an old or damaged value) counts as background 0.
    controller->index_ = SwitchBGController::SavedIndex();
    if (controller->index_ != SwitchBGController::kTimeOfDayIndex) {
        controller->SwitchBG(controller->index_);
    } else if (level > 3) {
        // 0 means never saved; any other value outside 1..3 is unusable and falls back the same way.
        int type = engine::Engine::current().settings().getInt(SwitchBGImplement::kTypeKey, 0);
        if (type < 1 || type > SwitchBGController::kTypeCount) type = 1;
        controller->SwitchBG(SwitchBGController::kTimeOfDayIndex, type);
    } else {
        controller->SwitchBG(0);
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::SwitchBGMgr)
