#pragma once
#include <memory>
#include <string>

#include "app/frame/MonoSington.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace pibo {

// The loading view of the loading scene: progress slider, loading text and the reload hint.
class LoadUIManager : public MonoSington<LoadUIManager> {
public:
    // The reload hint is the escape from a start that stalls.
    static constexpr double kReloadHintDelay = 10.0;

    std::weak_ptr<engine::Slider> solider;
    std::weak_ptr<engine::Text> tint;
    std::weak_ptr<engine::GameObject> reloadTint;

    void serialize(engine::FieldBinder& b) override;
    void awake() override;
    void start() override;
    void UpdateLoadProgress(float value);
    void UpdateLoadTint(const std::string& text);
    float progress() const;

private:
    // The view outlives its scene but shows only there: over another scene it would cover it,
    // and its reload hint's handler lives in the loading scene.
    void sceneActivated(engine::Scene& scene);
    void restartReloadHint();

    std::string homeScene_;
};

}  // namespace pibo
