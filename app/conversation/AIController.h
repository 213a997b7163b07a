#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/conversation/QuesAreaInfo.h"
#include "app/frame/Sington.h"
#include "engine/core/Resources.h"

namespace engine {
class GameObject;
}

namespace pibo {

// The conversation facade the rest of the app calls: send an utterance to the chat, make Pibo
// say a line with or without the reply frame, start the growth-stage line. It also runs the
// question quests: stars in the world that open a question with two answers when tapped.
class AIController : public Sington<AIController> {
public:
    using Json = nlohmann::ordered_json;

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

    // ---- question quests ----
    // Each star and its question record, by the question id as text.
    std::map<std::string, std::weak_ptr<engine::GameObject>> AIQuestContent;
    std::map<std::string, Json> AIQuestData;
    std::vector<QuesAreaInfo> quesAreaInfos;  // spawn areas, built on first use
    int questId = 0;                          // the question whose panel is open
    std::string questResult;                  // the answer chosen, "A" or "B"

    // Fetches a question and places its star at a random spot of one of the areas.
    void AddAIQuest(const engine::Prefab& templ, engine::GameObject* container);
    // Destroys the stars already tapped (the inactive children of the question container).
    void RemoveAIQuest();
    // A star was tapped: its question opens and Pibo reads it out.
    void onQuestionClick(const std::string& quesName);
    void SetAIQuestData(engine::GameObject* panel, const std::string& question, const std::string& answerA,
                        const std::string& answerB);
    void ShowAIQuest(engine::GameObject* panel);
    void HideAIQuest(engine::GameObject* panel);
    void ReBuildAnswerListeners();
    // The answer buttons: "A" for "AIQ&A/yes", "B" for "AIQ&A/no".
    void onAnswer(const std::string& label);

private:
    void placeQuest(engine::Prefab templ, std::weak_ptr<engine::GameObject> container, engine::Vec3 pos,
                    const Json& record);
    void playAnswerEffect();
};

}  // namespace pibo
