#include "app/routine/SwitchBGImplement.h"

#include "app/routine/SwitchBGController.h"
#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"

namespace pibo {

void SwitchBGImplement::UpdateBG(int index, int type) {
    // The store commits every set at once, so there is nothing to wait for.
    auto& store = engine::Engine::current().settings();
    store.setInt(kIndexKey, index);
    if (index == SwitchBGController::kTimeOfDayIndex) store.setInt(kTypeKey, type);
}

}  // namespace pibo
