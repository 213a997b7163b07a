#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/conversation/AuthV3Util.h"
#include "app/frame/MonoSington.h"

namespace engine {
class HttpRequest;
}

namespace pibo {

// The Youdao synthesis client. Its credentials come from the backend at start.
class YoudaoTtsManager : public MonoSington<YoudaoTtsManager> {
public:
    static constexpr const char* kInfoPath = "/api.php/Index/getYDInfo";
    static constexpr size_t kStoryChars = 400;  // texts this long are spoken in parts of this size

    // Empty until the backend has handed them over. Held in memory only, never written to a log
    // (they are registered with the log's masking as soon as they arrive).
    static std::string APP_KEY;
    static std::string APP_SECRET;

    // Fetches the credentials.
    void Init();

    // A line in the Youdao voice ("bd_" cache), then `action`; long texts go through story mode.
    void YoudaoTts(const std::string& text, std::function<void()> action = {});
    // One piece of a streamed answer ("yd_" cache); ends when the piece has been played.
    engine::FrameTask YoudaoTtsShortIE(std::string text, std::function<void()> action = {});
    void PlayAudio(const std::string& name, const std::optional<std::string>& said = std::nullopt);
    static std::string getPath(const std::string& name);
    static AuthV3Util::Params createRequestParams(const std::string& text);
    // The signed form post of one text.
    static std::shared_ptr<engine::HttpRequest> Request(const std::string& text);
    // True when a finished reply is a clip that may be cached and played; logs why not otherwise.
    static bool IsAudio(const engine::HttpRequest& req);

private:
    engine::FrameTask GetYoudaoInfo();
    engine::FrameTask YoudaoTtsIE(std::string text, std::function<void()> action);
    engine::FrameTask StoryModeIE(std::string text, std::function<void()> action);
    static void setKeys(std::string appKey, std::string appSecret);
};

}  // namespace pibo
