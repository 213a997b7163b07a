#pragma once
#include "app/frame/Sington.h"

namespace pibo {

// Layout constants of the conversation and quiz panels, in canvas units.
class UIPositionData : public Sington<UIPositionData> {
public:
    int AIColumnUp = 90;
    int AIColumnDown = -150;
    int AIWriteUp = 0;
    int AIWriteDown = -100;
    int AIQuestWidth = 0;
    int AIQuestHeight = 0;
    // The left box's top button position when open and when closed.
    int GroupUIUp = 350;
    int GroupUIdown = 400;

    // Takes the quiz panel size from the screen.
    void Init();
    int GetAIColumnUp() const { return AIColumnUp; }
    int GetAIColumnDown() const { return AIColumnDown; }
    int GetAIWriteUp() const { return AIWriteUp; }
    int GetAIWriteDown() const { return AIWriteDown; }
    float GetAIQusetWidth() const { return float(AIQuestWidth); }
    float GetAIQusetHeight() const { return float(AIQuestHeight); }
};

}  // namespace pibo
