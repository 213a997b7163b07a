#pragma once
#include <string>

#include "app/frame/Provided.h"

namespace pibo {

// How a line is delivered: voice only, or also shown in the reply frame.
enum class VoiceMode { VoiceOnly, WithFrame };

// Makes Pibo say a line (implemented by the conversation's screen).
class LineSpeaker : public Provided<LineSpeaker> {
public:
    virtual void PlayTuLinVoice(const std::string& text, VoiceMode mode) = 0;

protected:
    ~LineSpeaker() = default;
};

}  // namespace pibo
