#pragma once
#include <string>
#include <utility>
#include <vector>

namespace pibo {

// The body of an answer request, serialised with its keys in this order.
struct RequestBody {
    std::string app_id;
    std::string query;
    bool stream = true;
    std::string conversation_id;
};

// The reply that opens a conversation.
struct ResponseBody {
    std::string request_id;
    std::string conversation_id;
};

// The state of the streaming large-model chat: the pieces of the answer received so far and
// where the display and the voice have got to. Holds state only; sending and speaking a turn
// are not part of it yet.
class YiyanController {
public:
    // The answer pieces in arrival order (each piece is its own key).
    std::vector<std::pair<std::string, std::string>> _temStreamCBList;
    RequestBody _reqBody;
    std::string _temResultTotal;
    std::string _temConversationID;

    // Shared by every controller, as the display and the voice read one answer at a time.
    static int currentIndex;
    static int currentIndexAudio;
};

}  // namespace pibo
