#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/frame/Sington.h"

namespace engine {
class GameObject;
}

namespace pibo {

// The conversation facade the rest of the app calls: send an utterance to the chat, make Pibo
// say a line with or without the reply frame, start the growth-stage line.
class AIController : public Sington<AIController> {
public:
    // Question words: a recorded-speech turn whose input holds one plays the thinking motion.
    const std::vector<std::string> keyword = {"为什么", "你知道", "我想问", "我想知道"};

    // To the streaming large-model chat; `action` is not used.
    void SendTextMsg(const std::string& text, std::function<void()> action = {});
    // A line with the reply frame, then `action`.
    void TuLinWTV(const std::string& text, std::function<void()> action = {});
    // A line, voice only.
    void TuLinOnlyVoice(const std::string& text, std::function<void()> action = {});
    void StartInteraction();

    // Panel helpers of the conversation screen.
    void DragUpAIColumn(engine::GameObject* column);
    void DragDownColumn(engine::GameObject* column);
    void ShowAIWrite(engine::GameObject* panel);
    void HideAIWrite(engine::GameObject* panel);
    void ShowAICallBack(engine::GameObject* frame);
    void HideAICallBack(engine::GameObject* frame);
    void SwitchAITalkSpaceStatus(int status, engine::GameObject* panel);
};

}  // namespace pibo
