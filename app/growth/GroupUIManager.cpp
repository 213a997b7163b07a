#include "app/growth/GroupUIManager.h"

#include "app/frame/SoDataManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

namespace pibo {

void GroupUIManager::Init() {
    auto* so = SoDataManager::Instance();
    if (!so || !so->soData_LevelExp) {
        engine::Log::error("sodatamanager is not in cur scene");
        return;
    }
    const auto& table = so->soData_LevelExp->lists;
    engine::GameObject* models = engine::Engine::current().scenes().find("player1-5");
    levels.resize(table.size());
    for (size_t k = 0; k < table.size(); ++k) {
        levels[k].energyCost = std::atoi(table[k].c_str());
        if (models && models->child(k)) levels[k].levelGO = models->child(k)->weak();
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::GroupUIManager)
