/*
 * Shows the voice source's spectrum as a row of bars mirrored about its centre. Init builds the
 * bars and the sample buffer and leaves the object inactive; once active, update reads the
 * spectrum and eases the bars towards it. Without a live source or a buffer the bars keep their
 * last height.
 */
#include "app/routine/Visualizer.h"

#include <algorithm>

#include "app/frame/MusicManeger.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Spectrum.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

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

    // Init can be called again: the old bars are destroyed first, so they do not pile up.
    for (auto& c : cubes)
        if (engine::GameObject* bar = engine::alive(c)) bar->destroy();
    cubes.clear();
    // One half for each side, so showLen 4 makes 8 bars; a negative length makes none.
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

void Visualizer::setAudioSource(engine::AudioSource* src) {
    audioSource.reset();
    // A null source leaves the reference empty, which stops update from touching the bars.
    if (src) audioSource = std::static_pointer_cast<engine::AudioSource>(src->weak().lock());
}

engine::CanvasGroup* Visualizer::canvasGroup() const { return gameObject()->getComponent<engine::CanvasGroup>(); }

float Visualizer::barHeight(size_t i) const {
    auto* bar = i < cubes.size() ? engine::alive(cubes[i]) : nullptr;
    auto* rt = bar ? bar->getComponent<engine::RectTransform>() : nullptr;
    return rt ? rt->sizeDelta().y : 0;
}

void Visualizer::update() {
    auto* src = engine::alive(audioSource);
    if (!src || spectrumDatas.empty()) return;
    src->getSpectrumData(spectrumDatas, 0, static_cast<engine::FFTWindow>(windowType));
    // Bar showLen - 1 + k and its mirror showLen - k share value k; the two centre bars are
    // written twice, last with value 1.
    for (int k = 0; k <= showLen; ++k) {
        spectrumDatasIndex = k;
        // With showLen 4, k = 0 gives bars 3 and 4, k = 1 gives 4 and 3, and k = 4 gives the outer
        // bars 7 and 0.
        const int i = showLen - 1 + k, m = showLen - k;
        // Bars beyond the end of the buffer sink towards minHeight.
        const float value = size_t(k) < spectrumDatas.size() ? spectrumDatas[size_t(k)] : 0.f;
        const float h = barHeight(size_t(std::max(i, 0)));
        // The doubling makes a value of 0.5 reach maxHeight; larger values go beyond it.
        const float target = minHeight + 2 * value * (maxHeight - minHeight);
        // Each step closes a tenth of the gap: from 10 with target 110 the height becomes 20, then
        // 29. Both bars take the height read from bar i, which keeps the halves equal.
        newSize = {5, h + (target - h) * 0.1f};
        for (int b : {i, m}) {
            auto* bar = b >= 0 && size_t(b) < cubes.size() ? engine::alive(cubes[size_t(b)]) : nullptr;
            if (auto* rt = bar ? bar->getComponent<engine::RectTransform>() : nullptr) rt->setSizeDelta(newSize);
        }
    }
    spectrumDatasIndex = 0;
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::Visualizer)
