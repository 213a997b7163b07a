/*
 * Runs one streamed chat answer at a time as two cooperating frame tasks. YiyanChatPlguin stops
 * the previous turn and starts the chat task, which opens a conversation, posts the prompt and
 * re-reads the growing reply until it is complete. HandleStreamData appends each new piece to
 * _temStreamCBList, and the first piece starts the speaker task, PlayerTDTts, which shows and
 * speaks the list in order. The tasks meet in that list and in streamEnded_: the speaker finishes
 * once the flag is set and its index has reached the end. Both run on YiyanUIMgr, so no turn
 * starts without its instance.
 */
#include "app/conversation/YiyanController.h"

#include <regex>

#include <nlohmann/json.hpp>

#include "app/conversation/AIImplement.h"
#include "app/conversation/AIUIManager.h"
#include "app/conversation/BaiduWakeUp.h"
#include "app/conversation/YiyanUIMgr.h"
#include "app/conversation/YoudaoTtsManager.h"
#include "app/frame/AppConfig.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/InputField.h"

namespace pibo {

using Json = nlohmann::ordered_json;

namespace {

// Seconds between two reads of the growing reply, so a piece may lie in the buffer about this long
// before it is queued.
constexpr double kPoll = 0.5;

std::string qianfan(const char* key) { return AppConfig::Instance()->str("qianfan", key); }

bool wakeUp() { return GlobalConfig::Instance()->gameState() == GameState::WAKEUP; }

// The end of an answer: the frame and the input are emptied, voice mode listens for a follow-up.
void answerDone() {
    if (auto* ui = AIUIManager::Instance()) {
        ui->clearText();
        ui->SwitchAICallBack(0);
    }
    if (auto* um = UIManager::Instance())
        if (auto* f = engine::alive(um->tuLinApi)) f->setText("");
    if (wakeUp())
        if (auto* bw = BaiduWakeUp::Instance()) bw->GoonChat();
}

}  // namespace

std::string RequestBody::toJson() const {
    Json j = Json::object();
    j["app_id"] = app_id;
    j["query"] = query;
    j["stream"] = stream;
    // A missing id is written as an explicit null, so the key is present in every body.
    j["conversation_id"] = conversation_id ? Json(*conversation_id) : Json(nullptr);
    return j.dump();
}

void YiyanController::YiyanChatPlguin(const std::string& prompt) {
    // Must come first: it empties the piece list and sets both indices to 0, where the new turn's
    // speaker begins.
    StopChat();
    if (prompt.empty()) {
        // Nothing to ask: the child hears so, instead of a loading view that nothing closes.
        AIImplement::Instance()->TuLinTts(AIImplement::kEmptyInput, answerDone);
        return;
    }
    if (auto* mgr = YiyanUIMgr::Instance()) _asyncChatEnumerator = mgr->startTask(YiyanAppBuilderStreamIE(prompt));
}

void YiyanController::StopChat() {
    auto* mgr = YiyanUIMgr::Instance();
    // The tasks are stopped before the list is cleared below. PlayerTDTts waits a frame and then
    // indexes the list without checking its size again, so clearing it under a running speaker
    // would read past the end.
    if (mgr) {
        mgr->stopTask(_asyncChatEnumerator);
        mgr->stopTask(_asyncUIEnumerator);
    }
    if (responseStream) {
        // A finished request has nothing left to abort and is just released.
        if (!responseStream->isDone()) engine::Engine::current().http().abort(responseStream);
        responseStream.reset();
    }
    if (auto* ui = AIUIManager::Instance()) ui->clearText();
    currentIndex = 0;
    currentIndexAudio = 0;
    _temStreamCBList.clear();
    _temResultTotal.clear();
    streamEnded_ = false;
}

std::string YiyanController::Data2byte(const std::string& prompt) {
    _reqBody.app_id = qianfan("appId");
    // Needs GetConversationID to have run in this turn. An id that is still empty becomes nullopt
    // here and null in the JSON.
    _reqBody.query = prompt;
    _reqBody.stream = true;
    _reqBody.conversation_id =
        _temConversationID.empty() ? std::nullopt : std::optional<std::string>(_temConversationID);
    return _reqBody.toJson();
}

engine::FrameTask YiyanController::GetConversationID() {
    // Cleared before asking, so a failed request leaves the id empty instead of carrying the
    // previous conversation into this turn.
    _temConversationID.clear();
    auto req = engine::HttpRequest::post(qianfan("conversationUrl"));
    req->body(Json{{"app_id", qianfan("appId")}}.dump(), "application/json")
        .header("Content-Type", "application/json")
        .header("Authorization", "Bearer " + qianfan("apiKey"));
    engine::Engine::current().http().send(req);
    co_await engine::waitFor(req);
    // A reply that is no JSON object, or has no string id, is not an error here: the turn goes on
    // with an empty id.
    Json reply = engine::parseJsonOrDiscarded(req->text());
    if (reply.is_object())
        if (auto id = reply.find("conversation_id"); id != reply.end() && id->is_string())
            _temConversationID = id->get<std::string>();
    engine::Log::log("yiyan conversation_id>>>", _temConversationID);
}

// The prompt is taken by value because the coroutine runs on after its caller has returned, when a
// reference could dangle.
engine::FrameTask YiyanController::YiyanAppBuilderStreamIE(std::string prompt) {
    if (auto* ui = AIUIManager::Instance()) ui->ShowLoading();
    co_await GetConversationID();
    auto req = engine::HttpRequest::post(qianfan("runsUrl"));
    req->body(Data2byte(prompt), "application/json")
        .header("Accept", "application/octet-stream")
        .header("Authorization", "Bearer " + qianfan("apiKey"))
        .header("Content-Type", "application/json");
    responseStream = engine::Engine::current().http().send(req);
    while (true) {
        co_await engine::seconds(kPoll);
        // Read before the bytes: if the request is done here, the bytes below are the whole reply.
        // Asked the other way round, a tail arriving between the two reads would be lost.
        const bool done = req->isDone();
        HandleStreamData(req->bytes());
        if (done) break;
    }
    if (!req->succeeded()) engine::Log::error("yiyan stream failed: ", req->error());
    // Set after the last read, on failure as well. Set earlier, the speaker could end between two
    // pieces; left unset, it would wait for ever.
    streamEnded_ = true;
    if (_temStreamCBList.empty()) {
        // No piece came (refused or empty): nothing will close the loading view but this.
        if (auto* ui = AIUIManager::Instance()) ui->CloseLoading();
        answerDone();
    }
    // Runs on every outcome, so after a failed stream the text may be partial or empty.
    UpdateAISay(_temResultTotal, 1, 1, 0);
    responseStream.reset();
}

// Removes asterisks, carets and bracketed numbers: "**Hi**[12]" becomes "Hi", while "[a]" stays
// because only digits match. The pattern is static, so it is compiled once.
std::string YiyanController::FilterStr(const std::string& text) {
    static const std::regex marks(R"(\*|\^|\[(\d+)\])");
    return std::regex_replace(text, marks, "");
}

// Takes the whole reply received so far, not just the new part, and starts from its first byte on
// each call. Pieces queued by earlier calls are recognised by their text.
void YiyanController::HandleStreamData(const std::string& bytes) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // The last line may still be arriving. A JSON object cut short does not parse, so it is
        // logged and skipped now and read again in full on a later call.
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Five characters, the length of "data:", are cut off below, so a shorter line has no
        // content. The line data:{"answer":"Hi"} leaves {"answer":"Hi"}.
        if (line.size() < 6) continue;
        engine::Log::log(line);
        const std::string rest = line.substr(5);
        Json j = engine::parseJsonOrDiscarded(rest);
        if (!j.is_object()) {
            engine::Log::error("yiyan transform byte2json fail>>>>", "not a JSON object", "data>>", rest);
            continue;
        }
        auto a = j.find("answer");
        if (a == j.end() || !a->is_string()) continue;
        std::string piece = a->get<std::string>();
        if (piece.empty()) continue;
        // Blanks and marks go before the comparison, so the list holds cleaned text and a piece
        // read again compares equal to its entry.
        std::string cleaned;
        for (char c : piece)
            if (c != '\n' && c != ' ' && c != '\t' && c != '\r') cleaned.push_back(c);
        cleaned = FilterStr(cleaned);
        if (cleaned.empty()) continue;
        // Earlier pieces come by again on every poll; without this check they would be queued and
        // spoken once per poll.
        bool seen = false;
        for (auto& [k, v] : _temStreamCBList)
            if (k == cleaned) seen = true;
        if (seen) continue;
        _temResultTotal += cleaned;
        _temStreamCBList.emplace_back(cleaned, cleaned);
        // True once per turn, right after the first append, as the list only shrinks in StopChat.
        // The loading view closes here and the one speaker task of the turn starts.
        if (_temStreamCBList.size() == 1) {
            if (wakeUp())
                if (auto* bw = BaiduWakeUp::Instance()) bw->StartWakeUp();
            auto* ui = AIUIManager::Instance();
            if (ui) {
                ui->CloseLoading();
                ui->SwitchAICallBack(1);
            }
            auto* mgr = YiyanUIMgr::Instance();
            if (mgr) _asyncUIEnumerator = mgr->startTask(PlayerTDTts(answerDone));
        }
    }
}

engine::FrameTask YiyanController::PlayerTDTts(std::function<void()> action) {
    while (true) {
        if (currentIndexAudio >= int(_temStreamCBList.size())) {
            // The answer is complete only when its stream has ended and every piece was spoken.
            if (streamEnded_) {
                if (action) action();
                co_return;
            }
            co_await engine::nextFrame();
            continue;
        }
        auto* ui = AIUIManager::Instance();
        if (ui) ui->SwitchAICallBack(1);
        // Both indices are equal at the top of a pass. This one moves before the sound starts,
        // currentIndexAudio after the clip has ended, so the text is on screen while it is spoken.
        if (currentIndex < int(_temStreamCBList.size())) {
            const std::string piece = _temStreamCBList[size_t(currentIndex)].first;
            ++currentIndex;
            if (ui) {
                ui->SetReplyText(piece);
                ui->UpdateText();
            }
        }
        co_await engine::nextFrame();
        // Copied out of the vector, because HandleStreamData may append and reallocate it while
        // this task is suspended on the clip.
        const std::string toSpeak = _temStreamCBList[size_t(currentIndexAudio)].first;
        if (auto* yd = YoudaoTtsManager::Instance()) co_await yd->YoudaoTtsShortIE(toSpeak);
        co_await engine::nextFrame();
        ++currentIndexAudio;
    }
}

void YiyanController::UpdateAISay(const std::string& content, int type, int ltime, int status) {
    (void)type;
    // Runs as a task of its own whose handle is not kept, so StopChat does not cancel the report.
    if (auto* mgr = YiyanUIMgr::Instance()) mgr->startTask(UpdateAISayIE(content, ltime, status));
}

engine::FrameTask YiyanController::UpdateAISayIE(std::string content, int ltime, int status) {
    auto req = AIImplement::PostAISay(content, ltime, status);
    // PostAISay may give no request, and then there is nothing to wait for.
    if (req) co_await engine::waitFor(req);
}

}  // namespace pibo
