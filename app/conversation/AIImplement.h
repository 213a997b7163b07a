#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/frame/Sington.h"
#include "engine/task/FrameTask.h"

namespace engine {
class AudioClip;
class HttpRequest;
}  // namespace engine

namespace pibo {

class TulinData;

// The Tuling chat turns (typed text and recorded speech), the lines Pibo says, the long-text
// pager, the emotion motions and the AI-say log. Its tasks run on the AIUIManager component, so
// closing the reply frame ends them.
class AIImplement : public Sington<AIImplement> {
public:
    using Json = nlohmann::ordered_json;

    std::string parameters;       // JSON of the last parameter record sent
    std::string tuLinAnswer;      // address of the audio segment being played
    std::string resResult;        // reply text of the last chat turn
    int duration = 0;             // seconds waited for the current audio
    Json res;                     // the last parsed chat reply
    std::string tuLin_asrResult;  // the last "asr" text received
    // The last Tuling audio address a turn or line played (replayed by WordToVoice).
    static std::string recordVoiceUrl;
    // What Pibo says to an empty question.
    static constexpr const char* kEmptyInput = "你想和Pibo聊点啥呢?";

    // Text turn with the chat input field's text; stops every turn and line first.
    void GetTuLinApi(std::function<void()> action = {});
    // Recorded-speech turn with the bytes of `fileName`; stops nothing.
    void RecordAndReques(const std::string& fileName, std::function<void()> onComplete = {});
    // Pages `text` into the reply frame, 14 characters every 3 s.
    engine::TaskHandle ShowStory(const std::string& text);
    // Waits until the pager has shown its last page for a page's time (at once when none runs):
    // the reply frame stays until then.
    engine::WaitUntil UntilPaged() const { return engine::waitTask(pager_); }
    engine::TaskHandle UpdateAISay(const std::string& content, int type, int ltime, int status);
    // Sends the AI-say log of a turn (the large-model chat logs the same way); null without a
    // signed-in record or its address.
    static std::shared_ptr<engine::HttpRequest> PostAISay(const std::string& content, int ltime, int status);
    // The growth-stage line.
    void ConnectToVesk();
    // True selects the Youdao voice: the child's level is above 3.
    bool SwitchTulinTone() const;
    void playMotion(int emotion);
    // The motion name for an emotion code at a level ("" for none); `roll(lo, hi)` draws n.
    static std::string MotionFor(int emotion, int level, const std::function<int(int, int)>& roll);

    // Lines: with the reply frame; voice only or with text; the Youdao voice with the "bd_" cache.
    void TuLinTts(const std::string& text, std::function<void()> action = {});
    void TuLinTTS(const std::string& text, bool isShowText, std::function<void()> action = {});
    void BaiduTts(const std::string& text, std::function<void()> action = {});

    static int Level();  // the user record's level, 0 when unknown
    // Ends every running turn and line and hides the reply frame.
    void StopLinesAndTurns();
    // A reply the Tuling service marks as an error: its "err" field, or a code other than 200.
    static bool ServiceError(const Json& reply);

    // The question quests' requests: fetch a question from the bank (the callback gets its
    // record) and submit the answer chosen.
    engine::TaskHandle LoadQuestData(std::function<void(const Json& record)> callback);
    engine::TaskHandle UpdateQuestAnswer(int id, const std::string& label);

private:
    engine::FrameTask getTuLinData(std::function<void()> action);
    engine::FrameTask RecordAndRequesIE(std::string fileName, std::function<void()> onComplete);
    engine::FrameTask ShowStoryIE(std::string text);
    engine::FrameTask UpdateAISayIE(std::string content, int ltime, int status);
    engine::FrameTask ConnectToVeskCorotine();
    engine::FrameTask LoadQuestDataIE(std::function<void(const Json& record)> callback);
    engine::FrameTask UpdateQuestAnswerIE(int id, std::string label);

    std::shared_ptr<TulinData> tulin() const;
    engine::TaskHandle pager_;
};

}  // namespace pibo
