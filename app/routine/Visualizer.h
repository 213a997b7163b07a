#pragma once
#include <memory>
#include <vector>

#include "app/frame/MonoSington.h"
#include "engine/core/Math.h"
#include "engine/core/Resources.h"

namespace engine {
class AudioSource;
class CanvasGroup;
}  // namespace engine

namespace pibo {

// The story's full-screen visualiser: a row of bars mirrored about its centre that follows the
// spectrum of an audio source.
class Visualizer : public MonoSington<Visualizer> {
public:
    engine::Prefab imagePrefab;  // one bar
    int windowType = 0;          // FFT window without tapering
    float minHeight = 5;
    float maxHeight = 540;
    std::weak_ptr<engine::AudioSource> audioSource;
    int dataLen = 64;  // spectrum values read per frame
    int showLen = 30;  // bars on each side of the centre
    std::vector<std::weak_ptr<engine::GameObject>> cubes;
    std::vector<float> spectrumDatas;
    engine::Vec2 newSize;
    int spectrumDatasIndex = 0;

    void serialize(engine::FieldBinder& b) override;

    // Takes Pibo's voice source, creates the bars and the spectrum buffer, and hides itself.
    void Init();
    // The source to draw; none stops the drawing.
    void setAudioSource(engine::AudioSource* src);
    engine::CanvasGroup* canvasGroup() const;
    // Each frame: every bar moves a tenth of the way to its spectrum value's height.
    void update() override;
    // Bar i's current height.
    float barHeight(size_t i) const;
};

}  // namespace pibo
