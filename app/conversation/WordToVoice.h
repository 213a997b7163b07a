#pragma once
#include <memory>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"

namespace pibo {

// Replays the last Tuling audio segment on its own source, with the music turned down meanwhile.
class WordToVoice : public engine::Component {
public:
    std::weak_ptr<engine::AudioSource> player;

    void serialize(engine::FieldBinder& b) override;
    void sendWordToBD();

private:
    engine::FrameTask replay(std::string url);
};

}  // namespace pibo
