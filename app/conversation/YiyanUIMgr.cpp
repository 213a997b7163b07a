#include "app/conversation/YiyanUIMgr.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/log/Log.h"

namespace pibo {

void YiyanUIMgr::Init() {
    yiyanController = std::make_unique<YiyanController>();
    yiyan = {};
    if (!engine::Engine::current().resources().loadPrefab(kPopupTemplate)) {
        engine::Log::error("YiyanUIMgr>>>Init: the super-brain popup ", kPopupTemplate, " could not be loaded");
        return;
    }
    yiyan.resource = kPopupTemplate;
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::YiyanUIMgr)
