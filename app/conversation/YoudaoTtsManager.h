#pragma once
#include <string>

#include "app/frame/MonoSington.h"

namespace pibo {

// The Youdao synthesis client. Its credentials come from the backend at start.
class YoudaoTtsManager : public MonoSington<YoudaoTtsManager> {
public:
    static constexpr const char* kInfoPath = "/api.php/Index/getYDInfo";

    // Empty until the backend has handed them over. Held in memory only, never written to a log
    // (they are registered with the log's masking as soon as they arrive).
    static std::string APP_KEY;
    static std::string APP_SECRET;

    // Fetches the credentials.
    void Init();

private:
    engine::FrameTask GetYoudaoInfo();
    static void setKeys(std::string appKey, std::string appSecret);
};

}  // namespace pibo
