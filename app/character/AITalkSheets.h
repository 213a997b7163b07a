#pragma once
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/frame/Sington.h"

namespace pibo {

// Keys of the reaction lines: the head moods, then the body parts by level (units digit: 1 body,
// 2 hand, 3 foot; tens digit: level 2 to 5).
enum class AITalkKey {
    Head_Angry = 1,
    Head_Happy = 2,
    Head_Sad = 3,
    Head_Fear = 4,
    Body_2 = 21,
    Hand_2 = 22,
    Foot_2 = 23,
    Body_3 = 31,
    Hand_3 = 32,
    Foot_3 = 33,
    Body_4 = 41,
    Hand_4 = 42,
    Foot_4 = 43,
    Body_5 = 51,
    Hand_5 = 52,
    Foot_5 = 53,
};

// The name of a key as the authored table writes it ("Hand_4"); null for a value that is no key.
const char* AITalkKeyName(int key);

// The reaction lines by key, the action keywords of speech recognition and the wake-up greetings,
// loaded from the authored asset "AITalkSheets".
class AITalkSheets : public Sington<AITalkSheets> {
public:
    static constexpr const char* kAssetName = "AITalkSheets";

    std::map<AITalkKey, std::vector<std::string>> AITalkMap;
    std::vector<std::string> SpeechRecogKeys;
    std::vector<std::string> BaiduWakeupWords;

    // (Re)loads the three tables. Entries that are not usable are skipped with a warning; an
    // asset that cannot be read leaves the tables empty and is logged as an error.
    void Init();

    // One line of `key` chosen uniformly, with `length` set to the number of lines of the key;
    // an empty text and 0 for a key without lines.
    std::string GetAITalkRandom(AITalkKey key, int& length);

    const std::vector<std::string>& GetSpeechRecogKeys() const { return SpeechRecogKeys; }
    const std::vector<std::string>& GetBaiduWakeupWords() const { return BaiduWakeupWords; }

private:
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace pibo
