#pragma once
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace engine {
class AudioSource;
}

namespace pibo {

// The main guide panel: a welcome, seven steps that point at the main screen's controls, and a
// closing line. Closing it the first time starts the day.
class NoviceGuideMain : public engine::Component {
public:
    std::shared_ptr<engine::AudioClip> startVoice;
    std::vector<std::shared_ptr<engine::AudioClip>> stepVoices;  // steps 1 to 7
    std::shared_ptr<engine::AudioClip> endVoice;
    int step = 0;

    void serialize(engine::FieldBinder& b) override;
    void awake() override;
    void onEnable() override;

    // The panel with the dimming layer.
    void show();
    void hide();

    // Controls of the panel.
    void clickStart();
    void clickNext();
    void clickClose();

private:
    void setText(const char* text);
    void placeHand(engine::GameObject* over, double showAfter);
    void hideHand();
    void play(const std::shared_ptr<engine::AudioClip>& clip);
    void closed();
    engine::GameObject* blackLayer() const;

    std::weak_ptr<engine::GameObject> txtbox_, text_, btnStart_, btnNext_, btnClose_, border_, arrow_, hand_;
    bool closing_ = false;
};

}  // namespace pibo
