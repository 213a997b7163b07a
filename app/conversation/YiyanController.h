#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/task/FrameTask.h"

namespace engine {
class HttpRequest;
}

namespace pibo {

// The body of an answer request, serialised with its keys in this order.
struct RequestBody {
    std::string app_id;
    std::string query;
    bool stream = true;
    std::optional<std::string> conversation_id;
    std::string toJson() const;
};

// The reply that opens a conversation.
struct ResponseBody {
    std::string request_id;
    std::optional<std::string> conversation_id;
};

// One turn of the streaming large-model chat: opens a conversation, reads the streamed answer
// while it arrives and hands each new piece to a speaker that shows and speaks it in order.
class YiyanController {
public:
    // The answer pieces in arrival order (each piece is its own key).
    std::vector<std::pair<std::string, std::string>> _temStreamCBList;
    RequestBody _reqBody;
    std::string _temResultTotal;
    std::string _temConversationID;
    std::shared_ptr<engine::HttpRequest> responseStream;  // the answer request read while it arrives

    // Where the display and the voice are in the answer; the manager holds one controller, so
    // these are read one answer at a time.
    int currentIndex = 0;
    int currentIndexAudio = 0;
    engine::TaskHandle _asyncChatEnumerator;
    engine::TaskHandle _asyncUIEnumerator;

    void YiyanChatPlguin(const std::string& prompt);
    void StopChat();
    // Reads the bytes received so far; new pieces join the map (see the .cpp).
    void HandleStreamData(const std::string& bytes);
    static std::string FilterStr(const std::string& text);
    std::string Data2byte(const std::string& prompt);
    void UpdateAISay(const std::string& content, int type, int ltime, int status);
    bool streamEnded() const { return streamEnded_; }

private:
    engine::FrameTask YiyanAppBuilderStreamIE(std::string prompt);
    engine::FrameTask GetConversationID();
    engine::FrameTask PlayerTDTts(std::function<void()> action);
    engine::FrameTask UpdateAISayIE(std::string content, int ltime, int status);
    bool streamEnded_ = false;
};

}  // namespace pibo
