#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/json/JsonFwd.h"

namespace pibo {

using Json = nlohmann::ordered_json;

namespace AiWifiInstance {
// The one parameter record that every chat and synthesis request carries. Key order is part of
// the wire format; strings never set are written as null.
struct Parameters {
    std::optional<std::string> ak, text, uid, textStr, token;
    int flag = 0, tts = 0, tone = 0, type = 0, asr = 0, volume = 0;
    Json toJson() const;
};
// The body of a synthesis request: {"parameters": {...}}.
struct Root {
    std::shared_ptr<Parameters> parameters;
    Json toJson() const;
};
}  // namespace AiWifiInstance

// The Tuling chat service's addresses, credentials and shared request parameters.
class TulinData {
public:
    std::string _chatUrl, _ttsUrl, _asrUrl, _ak, _secret, _uid;
    int _tts = 4, _tone = 21, _volume = 9, _flag = 3, _type = 5;

    static TulinData fromConfig(const Json& section);

    void InitChatRequestParam(std::function<void()> onComplete);
    bool ready() const { return bool(chatParameters); }

    const std::string& GetChatUrl() const { return _chatUrl; }
    const std::string& GetTtsUrl() const { return _ttsUrl; }
    const std::string& GetAk() const { return _ak; }
    const std::string& GetSecret() const { return _secret; }
    const std::string& GetUid() const { return _uid; }
    std::shared_ptr<AiWifiInstance::Parameters> GetchatParameters() const { return chatParameters; }
    const AiWifiInstance::Root& GetTtsParameters() const { return ttsParameters; }
    std::optional<std::string> GetToken() const;
    void SetToken(const std::string& token);
    void SetTextStr(const std::string& textStr);
    void SetType(int type);
    void SetTts(int tts);
    void SetText(const std::string& text);
    void SetAsr(int asr);
    void SetTone(int tone);

    // The text form of the record (for the start-up log line); credentials are left out.
    std::string ToString() const;

private:
    AiWifiInstance::Parameters& params();
    std::shared_ptr<AiWifiInstance::Parameters> chatParameters;
    AiWifiInstance::Root ttsParameters;
};

}  // namespace pibo
