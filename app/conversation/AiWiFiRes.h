#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pibo::AiWiFiRes {

using Json = nlohmann::ordered_json;

// The function payload of a Tuling reply (a song or other audio to play).
struct Func {
    std::optional<std::string> title, author, singer, originalTitle, originalSinger, originalAuthor, tip, url, animal,
        ArbitraryText, intentName;
    int volumn = 0, operate = 0, duration = 0, id = 0, operateState = 0, isPlay = 0;
};

// A Tuling reply. Read strictly: a key the record does not have, or a value of the wrong type,
// makes the whole reply unreadable.
struct Root {
    int code = 0;
    std::optional<std::string> err, tts, asr;
    std::vector<std::string> nlp;
    std::optional<std::string> token, end, golbalId;
    int action = 0;
    int emotion = 0;
    std::optional<std::string> ver;
    std::optional<Func> func;
    std::vector<std::string> url;

    static std::optional<Root> Read(const std::string& text);
    static std::optional<Root> Read(const Json& j);
};

}  // namespace pibo::AiWiFiRes
