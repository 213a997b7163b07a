#include "app/routine/Visualizer.h"

#include <algorithm>

#include "app/frame/MusicManeger.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

namespace pibo {

void Visualizer::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("imagePrefab", imagePrefab)("windowType", windowType)("minHeight", minHeight)("maxHeight", maxHeight)(
        "dataLen", dataLen)("showLen", showLen);
}

void Visualizer::Init() {
    if (auto* music = MusicManeger::Instance())
        audioSource = music->talkMusic;
    else
        engine::Log::error("Visualizer>>>Init: no MusicManeger in the scene, no voice source to show");

    for (auto& c : cubes)
        if (engine::GameObject* bar = engine::alive(c)) bar->destroy();
    cubes.clear();
    const int bars = 2 * std::max(showLen, 0);
    if (imagePrefab.empty()) {
        engine::Log::error("Visualizer>>>Init: no bar template, the visualiser has no bars");
    } else {
        for (int i = 0; i < bars; ++i) {
            auto bar = engine::instantiate(imagePrefab, gameObject());
            if (!bar) {
                engine::Log::error("Visualizer>>>Init: the bar template could not be instantiated");
                break;
            }
            bar->setActive(true);
            cubes.push_back(bar->weak());
        }
    }
    spectrumDatas.assign(static_cast<size_t>(std::max(dataLen, 0)), 0.0f);
    gameObject()->setActive(false);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::Visualizer)
